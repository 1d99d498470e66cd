// The progress value an operation keeps and hands to its sink: where it is
// by piece and by byte, and a stop request honoured between chunks.
#pragma once

#include <cstdint>
#include <string>

#include "interfaces.h"
#include "stop.h"

namespace fendrill {

class ProgressReporter {
 public:
  ProgressReporter(ProgressSink& sink, std::uint64_t pieces, std::uint64_t total, const StopSignal* stop)
      : sink_(sink), stop_(stop) {
    now_.pieces = pieces;
    now_.total = total;
    now_.piece = 1;
  }

  // The operation begins: shown, at piece 1 with nothing copied.
  void Start(std::string text) {
    sink_.Show();
    now_.text = std::move(text);
    sink_.Update(now_);
  }
  // After every chunk: `bytes` more copied. Raises OperationStopped when a
  // stop was asked for.
  void Add(std::uint64_t bytes) {
    copied_ += bytes;
    // A source that grew meanwhile must not show more than all of it.
    now_.done = copied_ < now_.total ? copied_ : now_.total;
    sink_.Update(now_);
    ThrowIfStopped(stop_);
  }
  // A piece is about to be written; `text` names it.
  void Writing(std::string text) {
    now_.writing = std::move(text);
    sink_.Update(now_);
  }
  // Piece `piece` is finished; `text` says so.
  void PieceDone(std::uint64_t piece, std::string text) {
    now_.piece = piece;
    now_.text = std::move(text);
    sink_.Update(now_);
  }
  void Hide() { sink_.Hide(); }

 private:
  ProgressSink& sink_;
  const StopSignal* stop_;
  Progress now_;
  std::uint64_t copied_ = 0;
};

}  // namespace fendrill
