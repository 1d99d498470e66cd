// What an operation's copy reports after every chunk: bytes done of the
// total, a repaint every so many bytes for a display that paints only when
// told, and a stop request honoured between chunks.
#pragma once

#include <cstdint>

#include "interfaces.h"
#include "stop.h"

namespace fendrill {

class ByteProgress {
 public:
  ByteProgress(ProgressSink& sink, std::uint64_t total, const StopSignal* stop)
      : sink_(sink), total_(total), stop_(stop) {}

  void Start() { sink_.SetBytes(0, total_); }
  void Add(std::uint64_t bytes) {
    done_ += bytes;
    since_ += bytes;
    // A source that grew meanwhile must not show more than all of it.
    sink_.SetBytes(done_ < total_ ? done_ : total_, total_);
    if (since_ >= kRepaintEvery) {
      since_ = 0;
      sink_.Repaint();
    }
    ThrowIfStopped(stop_);
  }
  std::uint64_t done() const { return done_; }

 private:
  static constexpr std::uint64_t kRepaintEvery = 64ull << 20;
  ProgressSink& sink_;
  std::uint64_t total_;
  const StopSignal* stop_;
  std::uint64_t done_ = 0;
  std::uint64_t since_ = 0;
};

}  // namespace fendrill
