/*
 * Builds and takes apart the byte-level pieces of PAR2 packets: little-endian integers, digests,
 * file IDs and whole packets. It also derives the constant that stands for each input slice in the
 * recovery equations.
 */
#include "packets.h"

#include <cstring>
#include <numeric>
#include <stdexcept>

#include "gf16.h"

namespace fendrill::par2 {

namespace {
const std::vector<std::uint16_t>& LogBases() {
  static const std::vector<std::uint16_t> bases = [] {
    std::vector<std::uint16_t> v;
    v.reserve(kMostInputSlices);
    // Skips multiples of 3, 5, 17 and 257, the prime factors of 65535: the list starts 1, 2, 4, 7,
    // 8, so index 3 gives 7.
    for (std::uint32_t n = 1; n < 65535; ++n)
      if (std::gcd(n, 65535u) == 1) v.push_back(static_cast<std::uint16_t>(n));
    return v;
  }();
  return bases;
}
}  // namespace

// An index past the table throws std::out_of_range.
std::uint16_t SliceLogBase(std::uint32_t index) { return LogBases().at(index); }

std::uint16_t SliceConstant(std::uint32_t index) { return Gf16::Field().Power(2, SliceLogBase(index)); }

Md5Digest FileId(const Md5Digest& head, std::uint64_t length, const std::string& name) {
  std::string b;
  PutDigest(b, head);
  PutU64(b, length);
  b += name;
  return Md5Of(b.data(), b.size());
}

bool FileIdLess(const Md5Digest& a, const Md5Digest& b) {
  // Byte 15 is the most significant, so the comparison starts there.
  for (int i = 15; i >= 0; --i)
    if (a[i] != b[i]) return a[i] < b[i];
  return false;
}

void PutU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

void PutU64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

std::uint32_t GetU32(const char* p) {
  std::uint32_t v = 0;
  // Without the unsigned cast a byte above 0x7F would sign-extend and overwrite the higher bits.
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}

std::uint64_t GetU64(const char* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}

Md5Digest GetDigest(const char* p) {
  Md5Digest d;
  std::memcpy(d.data(), p, 16);
  return d;
}

std::string PadTo4(std::string s) {
  s.resize((s.size() + 3) / 4 * 4, '\0');
  return s;
}

std::string MakePacket(const Md5Digest& setId, std::string_view type, const std::string& body) {
  if (body.size() % 4) throw std::logic_error("a PAR2 packet body must be a multiple of 4 long");
  // Hashed apart from the rest, because the MD5 field comes before the bytes it covers.
  std::string tail;
  PutDigest(tail, setId);
  tail.append(type);
  tail += body;
  std::string p(kMagic);
  PutU64(p, kHeaderSize + body.size());
  PutDigest(p, Md5Of(tail.data(), tail.size()));
  p += tail;
  return p;
}

}  // namespace fendrill::par2
