/*
 * Adds one source region, times a factor per target, into many shared buffers while other threads
 * do the same. Add takes the locks of the block that `at` falls in one at a time, so a thread
 * never holds two and lock order cannot deadlock.
 */
#include "accumulator.h"

#include <algorithm>

#include "gf16.h"

namespace fendrill::par2 {

Accumulator::Accumulator(std::vector<AlignedBuffer>& targets, std::uint64_t width, std::size_t block)
    : targets_(targets), block_(block), groups_(std::max<std::size_t>(1, std::min<std::size_t>(targets.size(), 16))) {
  for (std::uint64_t b = 0; b <= width / block_; ++b)
    for (std::size_t g = 0; g < groups_; ++g) locks_.push_back(std::make_unique<std::mutex>());
}

void Accumulator::Add(const std::vector<std::uint16_t>& factors, const char* src, std::uint64_t at,
                      std::size_t len) {
  if (targets_.empty() || len == 0) return;
  const Gf16& gf = Gf16::Field();
  const std::size_t first = static_cast<std::size_t>(at / block_) * groups_;
  // Rounded up, so late groups may be empty: 17 targets in 16 groups give 2 each, and groups 9 to
  // 15 have nothing to do.
  const std::size_t per = (targets_.size() + groups_ - 1) / groups_;
  auto run = [&](std::size_t g) {
    const std::size_t end = std::min(targets_.size(), (g + 1) * per);
    for (std::size_t r = g * per; r < end; ++r) gf.MultiplyAdd(src, targets_[r].data() + at, factors[r], len);
  };
  // Whichever group is free first; a wait only when none still to do is.
  std::vector<bool> done(groups_, false);
  std::size_t left = groups_;
  while (left) {
    bool progressed = false;
    for (std::size_t g = 0; g < groups_; ++g) {
      if (done[g] || !locks_[first + g]->try_lock()) continue;
      std::lock_guard lock(*locks_[first + g], std::adopt_lock);
      run(g);
      done[g] = true;
      --left;
      progressed = true;
    }
    if (progressed) continue;
    // Blocks on one open group instead of spinning, then breaks off to try the others again, which
    // may have come free.
    for (std::size_t g = 0; g < groups_; ++g) {
      if (done[g]) continue;
      std::lock_guard lock(*locks_[first + g]);
      run(g);
      done[g] = true;
      --left;
      break;
    }
  }
}

}  // namespace fendrill::par2
