// The three narrow interfaces through which an operation talks back to
// whoever started it: the window, the terminal front end, or a test.
#pragma once

#include <cstdint>
#include <string>

namespace fendrill {

// A progress display. The window's progress bar keeps the range to 16 bits;
// other sinks may show it whole.
class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual void SetText(const std::string& text) = 0;
  virtual void SetRange(std::uint64_t upper) = 0;
  virtual void SetPos(std::uint64_t pos) = 0;
  // Paint now: the operation does not return to any event loop until it ends.
  virtual void Repaint() = 0;
};

// Keeps a display painted during a long copy, where the position moves only
// once a piece: repaints after every so many bytes. Pass it as the copy's
// chunk callback. Does nothing for an operation that shows no progress.
class RepaintPacer {
 public:
  RepaintPacer(ProgressSink& sink, bool enabled) : sink_(sink), enabled_(enabled) {}
  void operator()(std::uint64_t bytes) {
    since_ += bytes;
    if (enabled_ && since_ >= kEvery) {
      since_ = 0;
      sink_.Repaint();
    }
  }

 private:
  static constexpr std::uint64_t kEvery = 64ull << 20;
  ProgressSink& sink_;
  bool enabled_;
  std::uint64_t since_ = 0;
};

// Talking to the user. Texts are UTF-8.
class Prompter {
 public:
  virtual ~Prompter() = default;
  // OK only, exclamation icon, the application's title as caption.
  virtual void Notify(const std::string& text) = 0;
  // OK only, information icon.
  virtual void Inform(const std::string& text, const std::string& caption) = 0;
  // OK and Cancel, question icon. True when OK was chosen.
  virtual bool AskOkCancel(const std::string& text, const std::string& caption) = 0;
};

// Where finished operations are recorded.
class OperationLog {
 public:
  virtual ~OperationLog() = default;
  virtual void Append(const std::string& timeText, const std::string& description) = 0;
};

enum class OperationOutcome {
  Refused,   // a check stopped the operation before any copying
  Finished,  // the copy loop ran to its end
};

}  // namespace fendrill
