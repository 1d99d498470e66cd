// The two checksums of PAR2: MD5 (OpenSSL's libcrypto here; the Windows build
// puts bcrypt behind the same class) and CRC32 (zlib).
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace fendrill::par2 {

using Md5Digest = std::array<unsigned char, 16>;

class Md5 {
 public:
  Md5();
  Md5(const Md5& other);
  Md5& operator=(const Md5& other);
  ~Md5();
  void Update(const void* data, std::size_t size);
  void Update(std::span<const char> bytes) { Update(bytes.data(), bytes.size()); }
  // `size` zero bytes.
  void UpdateZeros(std::uint64_t size);
  // Ends this context; it must not be updated again.
  Md5Digest Final();

 private:
  void* ctx_;
};

Md5Digest Md5Of(const void* data, std::size_t size);

// CRC-32 (the zip polynomial) of `size` bytes, continuing from `crc` (0 for a
// fresh one).
std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t size);
std::uint32_t Crc32Zeros(std::uint32_t crc, std::uint64_t size);

}  // namespace fendrill::par2
