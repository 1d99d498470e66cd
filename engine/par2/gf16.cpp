#include "gf16.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>
#include <stdexcept>

#ifdef _WIN32
#include "gf16_portable.h"
#else
extern "C" {
#include <gf_complete.h>
}

#include "posix/shared_library.h"
#endif

namespace fendrill::par2 {

#ifdef _WIN32

// gf-complete is not to be had for mingw: the plain body stands in.
struct Gf16::Impl {
  PortableGf16 field;
};

Gf16::Gf16() : impl_(new Impl) {}
Gf16::~Gf16() { delete impl_; }

std::uint16_t Gf16::Multiply(std::uint16_t a, std::uint16_t b) const { return impl_->field.Multiply(a, b); }
std::uint16_t Gf16::Inverse(std::uint16_t a) const { return impl_->field.Inverse(a); }
void Gf16::MultiplyAdd(const void* src, void* dest, std::uint16_t factor, std::size_t bytes) const {
  impl_->field.MultiplyAdd(src, dest, factor, bytes);
}

#else

namespace {
// gf-complete is opened when the field is first needed, not at start: only
// recovery files use it. The field's own calls are pointers it fills in.
struct GfComplete {
  decltype(&gf_init_hard) initHard;
  decltype(&gf_free) free;
};

std::optional<GfComplete> LoadGfComplete() {
  posix::SharedLibrary lib(FENDRILL_GF_COMPLETE_SONAME);
  const GfComplete g{lib.Function<decltype(&gf_init_hard)>("gf_init_hard"),
                     lib.Function<decltype(&gf_free)>("gf_free")};
  if (!lib.usable()) return std::nullopt;
  lib.Keep();
  return g;
}

const GfComplete& Library() {
  static const std::optional<GfComplete> api = LoadGfComplete();
  if (!api) posix::ThrowLibraryUnusable(FENDRILL_GF_COMPLETE_SONAME);
  return *api;
}
}  // namespace

struct Gf16::Impl {
  gf_t gf;
};

Gf16::Gf16() : impl_(new Impl) {
  const GfComplete* library;
  try {
    library = &Library();
  } catch (...) {
    delete impl_;
    throw;
  }
  // 0 asks for the default polynomial, which for w = 16 is 0x1100B.
  if (!library->initHard(&impl_->gf, 16, GF_MULT_DEFAULT, GF_REGION_DEFAULT, GF_DIVIDE_DEFAULT, 0x1100B, 0, 0, nullptr,
                    nullptr)) {
    delete impl_;
    throw std::runtime_error("GF(2^16) could not be set up");
  }
}

Gf16::~Gf16() {
  Library().free(&impl_->gf, 1);
  delete impl_;
}

std::uint16_t Gf16::Multiply(std::uint16_t a, std::uint16_t b) const {
  return static_cast<std::uint16_t>(impl_->gf.multiply.w32(&impl_->gf, a, b));
}

std::uint16_t Gf16::Inverse(std::uint16_t a) const {
  return static_cast<std::uint16_t>(impl_->gf.inverse.w32(&impl_->gf, a));
}

void Gf16::MultiplyAdd(const void* src, void* dest, std::uint16_t factor, std::size_t bytes) const {
  if (factor == 0 || bytes == 0) return;
  // The library counts bytes in an int.
  constexpr std::size_t kMost = (std::size_t{INT_MAX} / 64) * 64;
  auto* s = static_cast<char*>(const_cast<void*>(src));
  auto* d = static_cast<char*>(dest);
  while (bytes) {
    std::size_t n = std::min(bytes, kMost);
    impl_->gf.multiply_region.w32(&impl_->gf, s, d, factor, static_cast<int>(n), 1);
    s += n;
    d += n;
    bytes -= n;
  }
}

#endif

const Gf16& Gf16::Field() {
#ifndef _WIN32
  // A library that cannot be loaded is reported here, before the guarded
  // initializer below, which must not throw (see posix/shared_library.h).
  Library();
#endif
  static const Gf16 field;
  return field;
}

std::uint16_t Gf16::Power(std::uint16_t base, std::uint32_t exponent) const {
  std::uint16_t result = 1;
  while (exponent) {
    if (exponent & 1) result = Multiply(result, base);
    base = Multiply(base, base);
    exponent >>= 1;
  }
  return result;
}

}  // namespace fendrill::par2
