#include "terminal_text.h"
#include "cli_support.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string_view>

#include "cli_texts.h"
#include "engine_texts.h"

namespace fendrill::cli {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
constexpr std::size_t kWidestBar = 30;
constexpr std::size_t kNarrowestBar = 10;

// One code point from the front of `text`; invalid bytes count as one
// narrow character.
char32_t NextCodePoint(std::string_view text, std::size_t& i) {
  const auto c = static_cast<unsigned char>(text[i]);
  std::size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
  if (i + len > text.size()) len = 1;
  char32_t cp = len == 1 ? c : c & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  i += len;
  return cp;
}

// The East Asian wide and fullwidth blocks a file name or our texts meet.
int CodePointWidth(char32_t cp) {
  if (cp < 0x20 || cp == 0x7F) return 0;
  if ((cp >= 0x0300 && cp <= 0x036F) || cp == 0x200B) return 0;
  const bool wide = (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0x303E) ||
                    (cp >= 0x3041 && cp <= 0x33FF) || (cp >= 0x3400 && cp <= 0x4DBF) ||
                    (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xA000 && cp <= 0xA4CF) ||
                    (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
                    (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
                    (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x1F300 && cp <= 0x1F64F) ||
                    (cp >= 0x20000 && cp <= 0x3FFFD);
  return wide ? 2 : 1;
}

// The longest front of `text` that fits in `columns`.
std::string FitWidth(std::string_view text, std::size_t columns) {
  std::size_t used = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t next = i;
    const int w = CodePointWidth(NextCodePoint(text, next));
    if (used + static_cast<std::size_t>(w) > columns) break;
    used += static_cast<std::size_t>(w);
    i = next;
  }
  return std::string(text.substr(0, i));
}

std::string HumanBytes(double bytes) {
  static const char* const kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB"};
  std::size_t u = 0;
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
  const auto s = static_cast<unsigned long long>(seconds + 0.5);
  char out[32];
  if (s >= 3600) std::snprintf(out, sizeof out, "%llu:%02llu:%02llu", s / 3600, s / 60 % 60, s % 60);
  else std::snprintf(out, sizeof out, "%llu:%02llu", s / 60, s % 60);
  return out;
}

std::size_t TerminalColumns() {
  struct winsize ws {};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return 80;
}

}  // namespace

std::size_t DisplayWidth(std::string_view utf8) {
  std::size_t width = 0;
  for (std::size_t i = 0; i < utf8.size();) width += static_cast<std::size_t>(CodePointWidth(NextCodePoint(utf8, i)));
  return width;
}

std::string TerminalProgress::Line(const std::string& text, std::uint64_t done, std::uint64_t total,
                                   double seconds, std::size_t columns) {
  // One column stays free: a line that fills the last column wraps on some
  // terminals.
  const std::size_t budget = columns > 1 ? columns - 1 : 0;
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

TerminalProgress::TerminalProgress(bool enabled) : enabled_(enabled && ::isatty(STDERR_FILENO)) {}

void TerminalProgress::Show() {
  shown_ = true;
  started_ = Clock::now();
  lastDraw_ = {};
}

void TerminalProgress::Clear() {
  if (enabled_ && drawn_) {
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
  }
  drawn_ = false;
}

void TerminalProgress::Hide() {
  Clear();
  shown_ = false;
}

void TerminalProgress::SetText(const std::string& text) { text_ = text; }

void TerminalProgress::SetBytes(std::uint64_t done, std::uint64_t total) {
  done_ = done;
  total_ = total;
  Draw(false);
}

void TerminalProgress::Repaint() { Draw(false); }

void TerminalProgress::Draw(bool force) {
  if (!enabled_ || !shown_) return;
  const auto now = Clock::now();
  if (!force && drawn_ && now - lastDraw_ < kRedrawEvery) return;
  lastDraw_ = now;
  const double seconds = std::chrono::duration<double>(now - started_).count();
  const std::string line = Line(text_, done_, total_, seconds, TerminalColumns());
  std::fprintf(stderr, "\r%s\x1b[K", line.c_str());
  std::fflush(stderr);
  drawn_ = true;
}

void TerminalPrompter::Notify(const std::string& text) {
  ClearBar();
  std::cerr << EscapeForTerminal(text) << std::endl;
}

void TerminalPrompter::Inform(const std::string& text, const std::string&) {
  ClearBar();
  std::cout << EscapeForTerminal(text) << std::endl;
}

bool TerminalPrompter::AskOkCancel(const std::string& text, const std::string&) {
  ClearBar();
  if (assumeYes_) return true;
  if (!::isatty(STDIN_FILENO)) {
    std::cerr << EscapeForTerminal(text) << " [y/N] n" << std::endl;
    return false;
  }
  std::cerr << EscapeForTerminal(text) << " [y/N] " << std::flush;
  // Read the descriptor itself: a stop signal interrupts the read, and the
  // question then counts as answered with no.
  std::string answer;
  for (;;) {
    char c = 0;
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) {
      std::cerr << std::endl;
      return false;
    }
    if (n <= 0 || c == '\n') break;
    answer += c;
  }
  return answer == "y" || answer == "Y" || answer == "yes" || answer == "YES";
}

namespace {

StopSignal g_stop;
volatile std::sig_atomic_t g_signal = 0;
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction g_previous[std::size(kStopSignals)];
bool g_installed[std::size(kStopSignals)] = {};

extern "C" void OnStopSignal(int number) {
  g_signal = number;
  g_stop.Request();
}

}  // namespace

StopOnSignals::StopOnSignals() {
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
    struct sigaction now {};
    if (::sigaction(kStopSignals[i], nullptr, &now) != 0) continue;
    // Started with the signal ignored (nohup, a shell's background job):
    // the user asked for it not to stop us.
    if (now.sa_handler == SIG_IGN) continue;
    struct sigaction act {};
    act.sa_handler = OnStopSignal;
    sigemptyset(&act.sa_mask);
    act.sa_flags = 0;  // no SA_RESTART: a waiting read returns with EINTR
    g_installed[i] = ::sigaction(kStopSignals[i], &act, &g_previous[i]) == 0;
  }
}

StopOnSignals::~StopOnSignals() {
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
    if (g_installed[i]) ::sigaction(kStopSignals[i], &g_previous[i], nullptr);
    g_installed[i] = false;
  }
}

const StopSignal& StopOnSignals::signal() const { return g_stop; }
int StopOnSignals::signalNumber() const { return g_signal; }

void StdoutLog::Append(const std::string& timeText, const std::string& description) {
  // The description's tabs are its own; everything between them is escaped.
  std::string line;
  std::size_t at = 0;
  for (;;) {
    const std::size_t tab = description.find('\t', at);
    line += EscapeForTerminal(description.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
    if (tab == std::string::npos) break;
    line += '\t';
    at = tab + 1;
  }
  std::cout << timeText << '\t' << line << std::endl;
}

std::optional<std::string> CommandLine::Value(const std::string& option) const {
  auto it = values.find(option);
  if (it == values.end()) return std::nullopt;
  return it->second;
}

std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& args,
                                            const CommandSyntax& syntax, int& status) {
  const auto listed = [](const std::vector<std::string>& names, const std::string& a) {
    return std::find(names.begin(), names.end(), a) != names.end();
  };
  const auto fail = [&](std::string message) -> std::optional<CommandLine> {
    ReportUsageError(message, syntax.usage);
    status = kExitUsage;
    return std::nullopt;
  };
  CommandLine line;
  bool optionsDone = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (optionsDone || a.size() < 2 || a[0] != '-') {
      line.operands.push_back(a);
    } else if (a == "--") {
      optionsDone = true;
    } else if (a == "--help" || a == "-h") {
      std::cout << syntax.usage;
      status = kExitOk;
      return std::nullopt;
    } else if (listed(syntax.flags, a)) {
      line.flags.insert(a);
    } else if (listed(syntax.valueOptions, a)) {
      if (i + 1 >= args.size()) return fail(std::string(texts::kCliMissingValue) + a);
      line.values[a] = args[++i];
    } else {
      return fail(std::string(texts::kCliUnknownOption) + a);
    }
  }
  if (line.operands.size() < syntax.operands) return fail(std::string(texts::kCliMissingArguments));
  if (line.operands.size() > syntax.operands) return fail(std::string(texts::kCliTooManyArguments));
  return line;
}

void ReportFileError(const FileError& e) {
  std::cerr << DescribeFileError(FileError(EscapeForTerminal(e.path()), e.errnoValue(), e.reason()))
            << std::endl;
}

void ReportStopped() { std::cerr << texts::kStoppedNothingLeft << std::endl; }

void ReportUsageError(const std::string& message, std::string_view usage) {
  std::cerr << message << "\n\n" << usage;
}

}  // namespace fendrill::cli
