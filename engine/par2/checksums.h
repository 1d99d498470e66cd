// The two checksums of PAR2: MD5 through the engine's hasher (libcrypto on
// Linux, bcrypt on Windows) and CRC32 (zlib; on Windows, which has no zlib
// here, a table-driven body of its own).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace fendrill {
class Hasher;
}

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
  std::unique_ptr<Hasher> hasher_;
};

Md5Digest Md5Of(const void* data, std::size_t size);

// CRC-32 (the zip polynomial) of `size` bytes, continuing from `crc` (0 for a
// fresh one).
std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t size);
std::uint32_t Crc32Zeros(std::uint32_t crc, std::uint64_t size);
// The table-driven CRC-32 the Windows build uses, here on every platform so
// that it is held against zlib's.
std::uint32_t PortableCrc32(std::uint32_t crc, const void* data, std::size_t size);

}  // namespace fendrill::par2
