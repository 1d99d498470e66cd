// A display that is driven step by step (text, range, position, bytes, and a
// repaint when the work never returns to an event loop), and the engine's
// progress value rendered on it.
#pragma once

#include <cstdint>
#include <string>

#include "interfaces.h"

namespace fendrill {

// The window's progress bar keeps the range to 16 bits; other displays may
// show it whole.
class ProgressDisplay {
 public:
  virtual ~ProgressDisplay() = default;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual void SetText(const std::string& text) = 0;
  virtual void SetRange(std::uint64_t upper) = 0;
  virtual void SetPos(std::uint64_t pos) = 0;
  // Paint now.
  virtual void Repaint() = 0;
  // Bytes copied so far of all the operation will copy; kUnknownTotal while
  // a stream is read to its end.
  virtual void SetBytes(std::uint64_t /*done*/, std::uint64_t /*total*/) {}
};

// How the engine's progress value is rendered on a display: a new text (the
// start, a piece finished) sets the text, the range when it changed and the
// position, and paints; every chunk between sets the bytes, and paints every
// so many. It remembers what the display was last told.
class ProgressRendering {
 public:
  void Render(ProgressDisplay& display, const Progress& now) {
    const bool first = !started_;
    if (first || now.text != text_) {
      display.SetText(now.text);
      if (first || now.pieces != pieces_) display.SetRange(now.pieces);
      display.SetPos(now.piece);
      if (first) display.SetBytes(now.done, now.total);
      display.Repaint();
    } else {
      display.SetBytes(now.done, now.total);
      sincePaint_ += now.done - done_;
      if (sincePaint_ >= kRepaintEvery) {
        sincePaint_ = 0;
        display.Repaint();
      }
    }
    started_ = true;
    text_ = now.text;
    pieces_ = now.pieces;
    done_ = now.done;
  }

 private:
  static constexpr std::uint64_t kRepaintEvery = 64ull << 20;
  bool started_ = false;
  std::string text_;
  std::uint64_t pieces_ = 0;
  std::uint64_t done_ = 0;
  std::uint64_t sincePaint_ = 0;
};

// The engine's progress on a display.
class ProgressOnDisplay : public ProgressSink {
 public:
  explicit ProgressOnDisplay(ProgressDisplay& display) : display_(display) {}
  void Show() override { display_.Show(); }
  void Hide() override { display_.Hide(); }
  void Update(const Progress& now) override { rendering_.Render(display_, now); }

 private:
  ProgressDisplay& display_;
  ProgressRendering rendering_;
};

}  // namespace fendrill
