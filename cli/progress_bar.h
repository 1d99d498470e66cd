// The engine's progress sink on a terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "interfaces.h"
#include "progress_display.h"

namespace fendrill::cli {

// A one-line bar on standard error, drawn only when that is a terminal:
// what is being done, bytes done of the total, the percentage, the rate and
// the time left, cut to the terminal's width. Redrawn at most ten times a
// second; Clear() erases it so that the next line starts on a clean line.
class TerminalProgress : public ProgressDisplay {
 public:
  explicit TerminalProgress(bool enabled);
  void Show() override;
  void Hide() override;
  void SetText(const std::string& text) override;
  void SetRange(std::uint64_t) override {}
  void SetPos(std::uint64_t) override {}
  void Repaint() override;
  void SetBytes(std::uint64_t done, std::uint64_t total) override;
  // Erases the bar, if drawn; the next redraw draws it again.
  void Clear();

  // The bar's line for a terminal `columns` wide; what Repaint draws.
  static std::string Line(const std::string& text, std::uint64_t done, std::uint64_t total,
                          double seconds, std::size_t columns);

 private:
  void Draw(bool force);

  bool enabled_;
  bool shown_ = false;
  bool drawn_ = false;
  std::string text_;
  std::uint64_t done_ = 0;
  std::uint64_t total_ = 0;
  std::chrono::steady_clock::time_point started_{};
  std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace fendrill::cli
