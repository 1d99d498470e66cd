#include "checksums.h"

#include <algorithm>
#include <new>

#include <openssl/evp.h>
#include <zlib.h>

namespace fendrill::par2 {

namespace {
constexpr std::size_t kZeroChunk = 64 * 1024;
const unsigned char* Zeros() {
  static const unsigned char zeros[kZeroChunk] = {};
  return zeros;
}
EVP_MD_CTX* Ctx(void* p) { return static_cast<EVP_MD_CTX*>(p); }
}  // namespace

Md5::Md5() : ctx_(EVP_MD_CTX_new()) {
  if (!ctx_ || !EVP_DigestInit_ex(Ctx(ctx_), EVP_md5(), nullptr)) {
    EVP_MD_CTX_free(Ctx(ctx_));
    throw std::bad_alloc();
  }
}

Md5::Md5(const Md5& other) : ctx_(EVP_MD_CTX_new()) {
  if (!ctx_ || !EVP_MD_CTX_copy_ex(Ctx(ctx_), Ctx(other.ctx_))) {
    EVP_MD_CTX_free(Ctx(ctx_));
    throw std::bad_alloc();
  }
}

Md5& Md5::operator=(const Md5& other) {
  if (this != &other && !EVP_MD_CTX_copy_ex(Ctx(ctx_), Ctx(other.ctx_))) throw std::bad_alloc();
  return *this;
}

Md5::~Md5() { EVP_MD_CTX_free(Ctx(ctx_)); }

void Md5::Update(const void* data, std::size_t size) {
  if (size) EVP_DigestUpdate(Ctx(ctx_), data, size);
}

void Md5::UpdateZeros(std::uint64_t size) {
  while (size) {
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, kZeroChunk));
    Update(Zeros(), n);
    size -= n;
  }
}

Md5Digest Md5::Final() {
  Md5Digest d{};
  unsigned int len = 0;
  EVP_DigestFinal_ex(Ctx(ctx_), d.data(), &len);
  return d;
}

Md5Digest Md5Of(const void* data, std::size_t size) {
  Md5 m;
  m.Update(data, size);
  return m.Final();
}

std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t size) {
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
