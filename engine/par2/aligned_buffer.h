// A zeroed byte buffer at a 64-byte boundary: the field's region code runs
// fastest, and needs source and destination equally aligned.
#pragma once

#include <cstddef>
#include <cstring>
#include <new>

namespace fendrill::par2 {

class AlignedBuffer {
 public:
  static constexpr std::size_t kAlign = 64;
  AlignedBuffer() = default;
  explicit AlignedBuffer(std::size_t size)
      : size_(size),
        data_(static_cast<char*>(::operator new[](RoundUp(size), std::align_val_t{kAlign}))) {
    std::memset(data_, 0, RoundUp(size));
  }
  AlignedBuffer(AlignedBuffer&& o) noexcept : size_(o.size_), data_(o.data_) {
    o.data_ = nullptr;
    o.size_ = 0;
  }
  AlignedBuffer& operator=(AlignedBuffer&& o) noexcept {
    if (this != &o) {
      Release();
      size_ = o.size_;
      data_ = o.data_;
      o.data_ = nullptr;
      o.size_ = 0;
    }
    return *this;
  }
  AlignedBuffer(const AlignedBuffer&) = delete;
  AlignedBuffer& operator=(const AlignedBuffer&) = delete;
  ~AlignedBuffer() { Release(); }

  char* data() const { return data_; }
  std::size_t size() const { return size_; }
  explicit operator bool() const { return data_ != nullptr; }
  void Clear() {
    if (data_) std::memset(data_, 0, RoundUp(size_));
  }

 private:
  // Room up to the next boundary, so a region rounded up to a word stays inside.
  static std::size_t RoundUp(std::size_t n) { return (n + kAlign - 1) / kAlign * kAlign + kAlign; }
  void Release() {
    if (data_) ::operator delete[](data_, std::align_val_t{kAlign});
    data_ = nullptr;
  }
  std::size_t size_ = 0;
  char* data_ = nullptr;
};

}  // namespace fendrill::par2
