#include "terminal_text.h"
#include "cli_support.h"

#include <fcntl.h>
#include <getopt.h>
#include <iconv.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>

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
  if (total == kUnknownTotal) {
    // A stream: how much so far and how fast, no share and no time left.
    std::string figures = " " + HumanBytes(static_cast<double>(done));
    if (seconds > 0.2) figures += " " + HumanBytes(static_cast<double>(done) / seconds) + "/s";
    figures = FitWidth(figures, budget);
    const std::size_t rest = budget - DisplayWidth(figures);
    return FitWidth(text, rest) + figures;
  }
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

// The text names pieces, whose names may hold anything.
void TerminalProgress::SetText(const std::string& text) { text_ = EscapeForTerminal(text); }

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
  const std::string line = ForTerminal(Line(text_, done_, total_, seconds, TerminalColumns()));
  std::fprintf(stderr, "\r%s\x1b[K", line.c_str());
  std::fflush(stderr);
  drawn_ = true;
}

void TerminalPrompter::Notify(const std::string& text) {
  ClearBar();
  ReportError(text);
}

void TerminalPrompter::Inform(const std::string& text, const std::string&) {
  ClearBar();
  const std::string line = EscapeForTerminal(text) + "\n";
  if (informOnStderr_) PrintErr(line);
  else PrintOut(line);
}

bool TerminalPrompter::AskOkCancel(const std::string& text, const std::string&) {
  ClearBar();
  if (assumeYes_) return true;
  if (!::isatty(STDIN_FILENO)) {
    PrintErr(EscapeForTerminal(text) + " [y/N] n\n");
    return false;
  }
  PrintErr(EscapeForTerminal(text) + " [y/N] ");
  // Read the descriptor itself: a stop signal ends the wait, and the
  // question then counts as answered with no.
  std::string answer;
  for (;;) {
    char c = 0;
    const bool ready = WaitForDescriptor(STDIN_FILENO, POLLIN);
    const ssize_t n = ready ? ::read(STDIN_FILENO, &c, 1) : -1;
    if (!ready || (n < 0 && errno == EINTR)) {
      PrintErr("\n");
      return false;
    }
    if (n <= 0 || c == '\n') break;
    answer += c;
  }
  // The locale's own yes: 是 as well as y in zh_CN.
  return ::rpmatch(answer.c_str()) == 1;
}

namespace {

StopSignal g_stop;
volatile std::sig_atomic_t g_signal = 0;
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction g_previous[std::size(kStopSignals)];
bool g_installed[std::size(kStopSignals)] = {};

// Written to by the handler, so that a wait on a pipe wakes up even when
// the signal came just before it began.
int g_wake[2] = {-1, -1};

extern "C" void OnStopSignal(int number) {
  g_signal = number;
  g_stop.Request();
  if (g_wake[1] >= 0) {
    const int saved = errno;
    [[maybe_unused]] const ssize_t n = ::write(g_wake[1], "", 1);
    errno = saved;
  }
}

}  // namespace

StopOnSignals::StopOnSignals() {
  if (g_wake[0] < 0 && ::pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) g_wake[0] = g_wake[1] = -1;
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
  for (int& fd : g_wake) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

bool WaitForDescriptor(int fd, short events) {
  const int wake = g_wake[0];
  pollfd fds[2] = {{fd, events, 0}, {wake, POLLIN, 0}};
  for (;;) {
    const int n = ::poll(fds, wake >= 0 ? 2 : 1, -1);
    if (n < 0) return errno != EINTR;
    if (wake >= 0 && (fds[1].revents & POLLIN)) return false;
    if (fds[0].revents) return true;
  }
}

const StopSignal& StopOnSignals::signal() const { return g_stop; }
int StopOnSignals::signalNumber() const { return g_signal; }

void StdoutLog::Append(const std::string& timeText, const std::string& description) {
  // The description's tabs are its own; everything between them is escaped.
  std::string line = timeText;
  std::size_t at = 0;
  for (;;) {
    const std::size_t tab = description.find('\t', at);
    line += '\t';
    line += EscapeForTerminal(description.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
    if (tab == std::string::npos) break;
    at = tab + 1;
  }
  line += '\n';
  if (onStderr_) PrintErr(line);
  else PrintOut(line);
}

std::optional<std::string> CommandLine::Value(const std::string& option) const {
  auto it = values.find(option);
  if (it == values.end()) return std::nullopt;
  return it->second;
}

std::optional<CommandLine> ParseCommandLine(int argc, char** argv, const CommandSyntax& syntax,
                                            int& status) {
  std::vector<option> longOptions;
  // A leading ':' makes a missing value its own answer, told apart from an
  // unknown option.
  std::string shortOptions = ":h";
  for (const OptionDef& o : syntax.options) {
    longOptions.push_back({o.longName, o.takesValue ? required_argument : no_argument, nullptr,
                           o.shortName ? o.shortName : 0x100 + static_cast<int>(longOptions.size())});
    if (o.shortName) {
      shortOptions += o.shortName;
      if (o.takesValue) shortOptions += ':';
    }
  }
  longOptions.push_back({"help", no_argument, nullptr, 'h'});
  longOptions.push_back({nullptr, 0, nullptr, 0});

  const auto fail = [&](std::string message) -> std::optional<CommandLine> {
    ReportUsageError(message);
    status = kExitUsage;
    return std::nullopt;
  };
  // The option as typed, without a value after '='.
  const auto typed = [&]() {
    std::string a = optind > 0 && optind <= argc ? argv[optind - 1] : "";
    if (a.rfind("--", 0) == 0) return a.substr(0, a.find('='));
    return std::string("-") + static_cast<char>(optopt);
  };

  CommandLine line;
  opterr = 0;  // getopt's own messages are English: ours are printed instead
  optind = 0;  // a fresh scan for every command
  for (;;) {
    int index = -1;
    const int c = ::getopt_long(argc, argv, shortOptions.c_str(), longOptions.data(), &index);
    if (c == -1) break;
    if (c == 'h') {
      PrintOut(syntax.usage);
      status = kExitOk;
      return std::nullopt;
    }
    if (c == ':') return fail(std::string(texts::kCliMissingValue) + typed());
    if (c == '?') {
      const std::string a = optind > 0 && optind <= argc ? argv[optind - 1] : "";
      // A long option of ours given a value it does not take.
      if (optopt != 0 && a.rfind("--", 0) == 0) return fail(std::string(texts::kCliNoValueTaken) + typed());
      if (optopt != 0) return fail(std::string(texts::kCliUnknownOption) + typed());
      return fail(std::string(texts::kCliUnknownOption) + a.substr(0, a.find('=')));
    }
    const OptionDef* option = nullptr;
    for (std::size_t k = 0; k < syntax.options.size(); ++k) {
      const OptionDef& o = syntax.options[k];
      if (o.shortName ? c == o.shortName : c == 0x100 + static_cast<int>(k)) option = &o;
    }
    if (!option) return fail(std::string(texts::kCliUnknownOption) + typed());
    const std::string name = std::string("--") + option->longName;
    if (option->takesValue) line.values[name] = optarg;
    else line.flags.insert(name);
  }
  for (int i = optind; i < argc; ++i) line.operands.push_back(argv[i]);
  if (line.operands.size() < syntax.operands) return fail(std::string(texts::kCliMissingArguments));
  if (line.operands.size() > syntax.operands) {
    return fail(std::string(texts::kCliTooManyArguments) + line.operands[syntax.operands]);
  }
  return line;
}

const CommandSyntax kSplitSyntax = {
    .options = {{"batch", 0, false},
                {"quiet", 0, false},
                {"no-checksum", 0, false},
                {"output-dir", 'd', true},
                {"name", 0, true}},
    .operands = 2,
    .usage = texts::kCliSplitUsage,
};
const CommandSyntax kInfoSyntax = {.operands = 1, .usage = texts::kCliInfoUsage};
const CommandSyntax kMergeSyntax = {
    .options = {{"yes", 0, false}, {"quiet", 0, false}, {"output", 'o', true}},
    .operands = 1,
    .usage = texts::kCliMergeUsage,
};
const CommandSyntax kVerifySyntax = {.operands = 1, .usage = texts::kCliVerifyUsage};

namespace {

// UTF-8 to the terminal's character set; none when that is UTF-8 itself or
// the C locale's ASCII, where our texts stay UTF-8 (the bytes a terminal
// without a locale most likely shows).
iconv_t g_toTerminal = reinterpret_cast<iconv_t>(-1);

}  // namespace

void SetUpLocale() {
  std::setlocale(LC_ALL, "");
  const std::string codeset = ::nl_langinfo(CODESET);
  if (codeset == "UTF-8" || codeset == "ANSI_X3.4-1968" || codeset.empty()) return;
  g_toTerminal = ::iconv_open((codeset + "//TRANSLIT").c_str(), "UTF-8");
}

std::string ForTerminal(std::string_view utf8) {
  if (g_toTerminal == reinterpret_cast<iconv_t>(-1)) return std::string(utf8);
  std::string out;
  char buffer[1024];
  char* in = const_cast<char*>(utf8.data());
  std::size_t left = utf8.size();
  ::iconv(g_toTerminal, nullptr, nullptr, nullptr, nullptr);
  while (left > 0) {
    char* to = buffer;
    std::size_t room = sizeof buffer;
    const std::size_t r = ::iconv(g_toTerminal, &in, &left, &to, &room);
    out.append(buffer, static_cast<std::size_t>(to - buffer));
    if (r == static_cast<std::size_t>(-1)) {
      if (errno == E2BIG) continue;
      // Not UTF-8 (a name in the terminal's own set), or no form at all in
      // the target: the byte goes as it is.
      out += *in++;
      --left;
    }
  }
  return out;
}

void PrintOut(std::string_view utf8) {
  const std::string text = ForTerminal(utf8);
  std::fwrite(text.data(), 1, text.size(), stdout);
}

void PrintErr(std::string_view utf8) {
  const std::string text = ForTerminal(utf8);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

int FinishStandardOutput(int status) {
  std::cout.flush();
  const bool failed = !std::cout.good() || std::fflush(stdout) != 0 || std::ferror(stdout);
  const int e = errno;
  // Closing is the last chance to hear of a write the system kept back.
  const bool closeFailed = std::fclose(stdout) != 0;
  if (failed || closeFailed) {
    ReportError(std::string(texts::kCliStandardOutput) + ": " + ErrnoReason(failed ? e : errno));
    return kExitFileError;
  }
  return status;
}

void ReportError(const std::string& what) {
  PrintErr(std::string(texts::kCliProgramName) + ": " + EscapeForTerminal(what) + "\n");
}

void ReportFileError(const FileError& e) { ReportError(e.path() + ": " + e.reason()); }

void ReportStopped() { PrintErr(std::string(texts::kStoppedNothingLeft) + "\n"); }

void ReportUsageError(const std::string& message) {
  ReportError(message);
  PrintErr(std::string(texts::kCliSeeHelp) + "\n");
}

}  // namespace fendrill::cli
