/*
 * Computes the MD5 and CRC32 that PAR2 packets and slices carry, piece by piece so that callers
 * can stream data of any length. Long runs of zero bytes, needed where a short last slice is
 * padded, are fed from one shared static block. Outside Windows the CRC goes through zlib, loaded
 * on first use.
 */
#include "checksums.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "hasher.h"
#ifndef _WIN32
#include <zlib.h>

#include "posix/shared_library.h"
#endif

namespace fendrill::par2 {

namespace {
constexpr std::size_t kZeroChunk = 64 * 1024;
const unsigned char* Zeros() {
  static const unsigned char zeros[kZeroChunk] = {};
  return zeros;
}
}  // namespace

Md5::Md5() : hasher_(std::make_unique<Hasher>(DigestKind::kMd5)) {}
Md5::Md5(const Md5& other) : hasher_(std::make_unique<Hasher>(*other.hasher_)) {}
Md5& Md5::operator=(const Md5& other) {
  if (this != &other) hasher_ = std::make_unique<Hasher>(*other.hasher_);
  return *this;
}
Md5::~Md5() = default;

void Md5::Update(const void* data, std::size_t size) {
  if (size) hasher_->Update(data, size);
}

void Md5::UpdateZeros(std::uint64_t size) {
  while (size) {
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, kZeroChunk));
    Update(Zeros(), n);
    size -= n;
  }
}

Md5Digest Md5::Final() {
  const std::string raw = hasher_->Finish();
  // Zero-filled first, so a raw digest shorter than 16 bytes would leave zeros rather than stray
  // memory.
  Md5Digest d{};
  std::memcpy(d.data(), raw.data(), std::min(raw.size(), d.size()));
  return d;
}

Md5Digest Md5Of(const void* data, std::size_t size) {
  Md5 m;
  m.Update(data, size);
  return m.Final();
}

std::uint32_t PortableCrc32(std::uint32_t crc, const void* data, std::size_t size) {
  // Eight tables: eight bytes a step.
  static const auto tables = [] {
    std::array<std::array<std::uint32_t, 256>, 8> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[0][i] = c;
    }
    // t[k][i] is the CRC effect of byte i followed by k zero bytes, each table being the one
    // before moved on by one byte.
    for (std::uint32_t i = 0; i < 256; ++i)
      for (int k = 1; k < 8; ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    return t;
  }();
  auto* p = static_cast<const unsigned char*>(data);
  // Undoes the inversion of the last return, so a result can be passed back in to continue; a
  // fresh 0 becomes 0xFFFFFFFF.
  std::uint32_t c = ~crc;
  while (size >= 8) {
    // The CRC so far folds into the first four bytes only. p[0] has seven bytes after it in this
    // step, hence table 7, and p[7] has none, hence table 0.
    std::uint32_t lo = c ^ (std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24);
    c = tables[7][lo & 0xFF] ^ tables[6][(lo >> 8) & 0xFF] ^ tables[5][(lo >> 16) & 0xFF] ^ tables[4][lo >> 24] ^
        tables[3][p[4]] ^ tables[2][p[5]] ^ tables[1][p[6]] ^ tables[0][p[7]];
    p += 8;
    size -= 8;
  }
  while (size--) c = tables[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
  return ~c;
}

#ifndef _WIN32
namespace {
// zlib is opened by the first CRC, not at start: only recovery files use it.
decltype(&crc32) LoadCrc32() {
  posix::SharedLibrary lib(FENDRILL_ZLIB_SONAME);
  const auto f = lib.Function<decltype(&crc32)>("crc32");
  if (f) lib.Keep();
  return f;
}

decltype(&crc32) ZlibCrc32() {
  // The outcome is kept, failure included, so loading is tried once; the throw stays outside the
  // static's initializer and repeats on each later call.
  static const auto function = LoadCrc32();
  if (!function) posix::ThrowLibraryUnusable(FENDRILL_ZLIB_SONAME);
  return function;
}
}  // namespace
#endif

std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t size) {
#ifdef _WIN32
  return PortableCrc32(crc, data, size);
#else
  const auto crc32 = ZlibCrc32();
  auto* p = static_cast<const Bytef*>(data);
  uLong c = crc;
  while (size) {
    // zlib counts in an unsigned int.
    std::size_t n = std::min<std::size_t>(size, 1u << 30);
    c = crc32(c, p, static_cast<uInt>(n));
    p += n;
    size -= n;
  }
  return static_cast<std::uint32_t>(c);
#endif
}

std::uint32_t Crc32Zeros(std::uint32_t crc, std::uint64_t size) {
  while (size) {
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, kZeroChunk));
    crc = Crc32(crc, Zeros(), n);
    size -= n;
  }
  return crc;
}

}  // namespace fendrill::par2
