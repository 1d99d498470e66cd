// GF(2^16) with the generator 0x1100B, the field PAR2 computes in, through
// gf-complete (its default field for w = 16). Words are little-endian 16-bit
// values, as they lie in PAR2 slices.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fendrill::par2 {

class Gf16 {
 public:
  // The one field of the process, set up on first use; safe from any thread.
  static const Gf16& Field();

  std::uint16_t Multiply(std::uint16_t a, std::uint16_t b) const;
  // a must not be 0.
  std::uint16_t Inverse(std::uint16_t a) const;
  std::uint16_t Power(std::uint16_t base, std::uint32_t exponent) const;

  // dest ^= factor * src over `bytes` bytes (a multiple of 2). src and dest
  // must lie at the same address modulo 16; a multiple of 64 is fastest.
  void MultiplyAdd(const void* src, void* dest, std::uint16_t factor, std::size_t bytes) const;

  Gf16(const Gf16&) = delete;
  Gf16& operator=(const Gf16&) = delete;
  ~Gf16();

 private:
  Gf16();
  struct Impl;
  Impl* impl_;
};

}  // namespace fendrill::par2
