// GF(2^16) with the generator 0x1100B in plain C++, for the Windows build,
// where gf-complete is not to be had. Built on every platform, so that it is
// held against gf-complete where both exist.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace fendrill::par2 {

class PortableGf16 {
 public:
  PortableGf16();
  std::uint16_t Multiply(std::uint16_t a, std::uint16_t b) const;
  // a must not be 0.
  std::uint16_t Inverse(std::uint16_t a) const;
  // dest ^= factor * src over `bytes` bytes (a multiple of 2), words
  // little-endian; any alignment.
  void MultiplyAdd(const void* src, void* dest, std::uint16_t factor, std::size_t bytes) const;

 private:
  std::array<std::uint16_t, 65536> log_{};
  std::array<std::uint16_t, 2 * 65535> exp_{};
};

}  // namespace fendrill::par2
