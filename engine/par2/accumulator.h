// Sums of many slices times their factors into a few buffers, from several
// threads at once.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "aligned_buffer.h"

namespace fendrill::par2 {

class Accumulator {
 public:
  // `targets` all `width` bytes long; locks cover `block` bytes of them.
  Accumulator(std::vector<AlignedBuffer>& targets, std::uint64_t width, std::size_t block);
  // targets[r][at .. at+len) ^= factors[r] * src, for every r. `at` and `src`
  // at a 64-byte boundary, `len` even, all of it inside one block.
  void Add(const std::vector<std::uint16_t>& factors, const char* src, std::uint64_t at, std::size_t len);

 private:
  std::vector<AlignedBuffer>& targets_;
  std::size_t block_;
  // Each group of targets of a block has its own lock, so threads adding
  // the same columns of different slices work on different groups at once.
  std::size_t groups_;
  std::vector<std::unique_ptr<std::mutex>> locks_;
};

}  // namespace fendrill::par2
