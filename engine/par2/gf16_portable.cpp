#include "gf16_portable.h"

#include <cstring>

namespace fendrill::par2 {

PortableGf16::PortableGf16() {
  // 2 generates the multiplicative group of this field.
  std::uint32_t x = 1;
  for (std::uint32_t i = 0; i < 65535; ++i) {
    exp_[i] = exp_[i + 65535] = static_cast<std::uint16_t>(x);
    log_[x] = static_cast<std::uint16_t>(i);
    x <<= 1;
    if (x & 0x10000) x ^= 0x1100B;
  }
}

std::uint16_t PortableGf16::Multiply(std::uint16_t a, std::uint16_t b) const {
  if (a == 0 || b == 0) return 0;
  return exp_[std::size_t{log_[a]} + log_[b]];
}

std::uint16_t PortableGf16::Inverse(std::uint16_t a) const { return exp_[65535 - std::size_t{log_[a]}]; }

void PortableGf16::MultiplyAdd(const void* src, void* dest, std::uint16_t factor, std::size_t bytes) const {
  if (factor == 0) return;
  // The product of a word is that of its low byte plus that of its high
  // byte: two small tables a factor.
  std::uint16_t low[256], high[256];
  for (std::uint32_t b = 0; b < 256; ++b) {
    low[b] = Multiply(static_cast<std::uint16_t>(b), factor);
    high[b] = Multiply(static_cast<std::uint16_t>(b << 8), factor);
  }
  const auto* s = static_cast<const unsigned char*>(src);
  auto* d = static_cast<unsigned char*>(dest);
  for (std::size_t i = 0; i + 1 < bytes; i += 2) {
    const std::uint16_t p = low[s[i]] ^ high[s[i + 1]];
    d[i] ^= static_cast<unsigned char>(p & 0xFF);
    d[i + 1] ^= static_cast<unsigned char>(p >> 8);
  }
}

}  // namespace fendrill::par2
