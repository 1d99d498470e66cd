/*
 * Turns byte counts into one line of text and redraws it in place on standard error. SetText and
 * SetBytes store what is to be shown; SetBytes and Repaint then go through Draw, which decides
 * whether a redraw is due, has Line lay out the text and passes it to DrawTerminalLine. Nothing is
 * drawn before Show. Clear erases the line but leaves the display on, so the next SetBytes or
 * Repaint brings it back, while Hide keeps it off until the next Show.
 */
#include "progress_bar.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "cli_texts.h"
#include "terminal.h"
#include "terminal_text.h"

namespace fendrill::cli {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
constexpr std::size_t kWidestBar = 30;
constexpr std::size_t kNarrowestBar = 10;

std::string HumanBytes(double bytes) {
  static const char* const kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB"};
  std::size_t u = 0;
  // Stops at the last unit, so larger amounts stay in PiB: 1536 gives "1.5 KiB".
  while (bytes >= 1024 && u + 1 < std::size(kUnits)) {
    bytes /= 1024;
    ++u;
  }
  char out[32];
  if (u == 0) std::snprintf(out, sizeof out, "%.0f %s", bytes, kUnits[u]);
  else std::snprintf(out, sizeof out, "%.1f %s", bytes, kUnits[u]);
  return out;
}

std::string Duration(double seconds) {
  // Rounded to the nearest second before it is split up, so 59.6 shows as "1:00", not "0:60".
  const auto s = static_cast<unsigned long long>(seconds + 0.5);
  char out[32];
  if (s >= 3600) std::snprintf(out, sizeof out, "%llu:%02llu:%02llu", s / 3600, s / 60 % 60, s % 60);
  else std::snprintf(out, sizeof out, "%llu:%02llu", s / 60, s % 60);
  return out;
}


}  // namespace

std::string TerminalProgress::Line(const std::string& text, std::uint64_t done, std::uint64_t total,
                                   double seconds, std::size_t columns) {
  // One column stays free: a line that fills the last column wraps on some
  // terminals.
  const std::size_t budget = columns > 1 ? columns - 1 : 0;
  if (total == kUnknownTotal) {
    // A stream: how much so far and how fast, no share and no time left.
    std::string figures = " " + HumanBytes(static_cast<double>(done));
    // Dividing by a very short elapsed time would give a wild rate, so none is shown at first.
    if (seconds > 0.2) figures += " " + HumanBytes(static_cast<double>(done) / seconds) + "/s";
    figures = FitWidth(figures, budget);
    // Cannot wrap below zero: figures was just cut to at most budget columns.
    const std::size_t rest = budget - DisplayWidth(figures);
    return FitWidth(text, rest) + figures;
  }
  // Capped at total, since the unsigned total - shown and bar - filled below would wrap if done
  // ran past it.
  const std::uint64_t shown = std::min(done, total);
  const unsigned percent = total == 0 ? 100u : static_cast<unsigned>(shown * 100 / total);
  const double rate = seconds > 0.2 ? static_cast<double>(shown) / seconds : 0;
  char pct[8];
  std::snprintf(pct, sizeof pct, "%3u%%", percent);
  const std::string amounts = HumanBytes(static_cast<double>(shown)) + "/" + HumanBytes(static_cast<double>(total));
  std::string speed;
  if (rate > 0) {
    speed = " " + HumanBytes(rate) + "/s " + std::string(texts::kCliTimeLeft) +
            Duration(static_cast<double>(total - shown) / rate);
  }
  // The figures first, then the bar, then the text, each dropped when the
  // terminal is too narrow for it.
  std::string right;
  // Widest first: the first candidate that fits stays, and if none does, the bare percentage is
  // left for FitWidth to cut.
  for (const std::string& candidate : {std::string(" ") + pct + " " + amounts + speed,
                                       std::string(" ") + pct + " " + amounts, std::string(" ") + pct}) {
    right = candidate;
    if (DisplayWidth(right) <= budget) break;
  }
  right = FitWidth(right, budget);
  const std::size_t rest = budget - DisplayWidth(right);
  const std::size_t textWidth = DisplayWidth(text);
  std::size_t bar = 0;
  if (rest >= kNarrowestBar + 2) {
    // The bar yields to the text down to ten cells, then the text is cut. With 80 columns and
    // figures 21 wide, rest is 58: a text of 10 leaves 47, clamped to 32, so a bar of 30; a text
    // of 50 leaves 7, raised to 12, so a bar of 10 and 45 columns of text.
    const std::size_t room = rest > textWidth + 1 ? rest - textWidth - 1 : 0;
    bar = std::clamp(room, kNarrowestBar + 2, kWidestBar + 2) - 2;
  }
  const std::size_t barColumns = bar == 0 ? 0 : bar + 2;
  std::string line;
  if (rest > barColumns + 1) line = FitWidth(text, rest - barColumns - 1) + " ";
  if (bar > 0) {
    const std::size_t filled = total == 0 ? bar : static_cast<std::size_t>(shown * bar / total);
    line += "[" + std::string(filled, '#') + std::string(bar - filled, '-') + "]";
  }
  return line + right;
}

TerminalProgress::TerminalProgress(bool enabled) : enabled_(enabled && IsTerminal(2)) {}

void TerminalProgress::Show() {
  shown_ = true;
  started_ = Clock::now();
  lastDraw_ = {};
}

void TerminalProgress::Clear() {
  if (enabled_ && drawn_) {
    ClearTerminalLine();
  }
  drawn_ = false;
}

void TerminalProgress::Hide() {
  Clear();
  shown_ = false;
}

// The text names pieces, whose names may hold anything. Never drawn when
// disabled, so not escaped then: a merge sets it once a piece.
void TerminalProgress::SetText(const std::string& text) {
  if (enabled_) text_ = EscapeForTerminal(text);
}

void TerminalProgress::SetBytes(std::uint64_t done, std::uint64_t total) {
  done_ = done;
  total_ = total;
  Draw(false);
}

void TerminalProgress::Repaint() { Draw(false); }

void TerminalProgress::Draw(bool force) {
  if (!enabled_ || !shown_) return;
  const auto now = Clock::now();
  // Without drawn_ in the test, a bar just erased for a message could stay away for the rest of
  // the interval. A skipped update is kept in done_ and total_ for the next draw.
  if (!force && drawn_ && now - lastDraw_ < kRedrawEvery) return;
  lastDraw_ = now;
  const double seconds = std::chrono::duration<double>(now - started_).count();
  DrawTerminalLine(Line(text_, done_, total_, seconds, TerminalColumns()));
  drawn_ = true;
}

}  // namespace fendrill::cli
