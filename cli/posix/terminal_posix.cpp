// The terminal on Linux: the locale's character set through iconv, the
// window size from the terminal, answers read from descriptor 0.
#include <iconv.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "charset.h"
#include "cli_texts.h"
#include "error_report.h"
#include "file_error.h"
#include "stop_signals.h"
#include "terminal.h"
#include "terminal_text.h"
#include "utf8.h"

namespace fendrill::cli {

bool IsTerminal(int stream) { return ::isatty(stream) == 1; }

std::size_t TerminalColumns() {
  struct winsize ws {};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return 80;
}

void DrawTerminalLine(std::string_view utf8Line) {
  const std::string line = ForTerminal(utf8Line);
  std::fprintf(stderr, "\r%s\x1b[K", line.c_str());
  std::fflush(stderr);
}

void ClearTerminalLine() {
  std::fputs("\r\x1b[K", stderr);
  std::fflush(stderr);
}

std::optional<std::string> ReadAnswerLine() {
  // Read the descriptor itself: a stop signal ends the wait.
  std::string answer;
  for (;;) {
    char c = 0;
    const bool ready = WaitForDescriptor(STDIN_FILENO, POLLIN);
    const ssize_t n = ready ? ::read(STDIN_FILENO, &c, 1) : -1;
    if (!ready || (n < 0 && errno == EINTR)) return std::nullopt;
    if (n <= 0 || c == '\n') break;
    answer += c;
  }
  return answer;
}

// The locale's own yes: 是 as well as y in zh_CN.
bool IsYes(const std::string& answer) { return ::rpmatch(answer.c_str()) == 1; }

// The C library words a reason in the user's character set (GB18030 bytes
// under zh_CN.GB18030); every line is UTF-8 until ForTerminal.
std::string SystemTextInUtf8(const std::string& text) {
  if (utf8::IsValid(text)) return text;
  if (auto converted = Convert(text, "UTF-8", ::nl_langinfo(CODESET))) return *converted;
  return text;
}

namespace {

// UTF-8 to the terminal's character set; none when that is UTF-8 itself or
// the C locale's ASCII, where our texts stay UTF-8 (the bytes a terminal
// without a locale most likely shows).
iconv_t g_toTerminal = reinterpret_cast<iconv_t>(-1);
// The terminal's character set when it is not UTF-8 (nor the C locale's).
std::string g_terminalCodeset;

}  // namespace

void SetUpLocale() {
  std::setlocale(LC_ALL, "");
  const std::string codeset = ::nl_langinfo(CODESET);
  if (codeset == "UTF-8" || codeset == "ANSI_X3.4-1968" || codeset.empty()) return;
  g_terminalCodeset = codeset;
  g_toTerminal = ::iconv_open((codeset + "//TRANSLIT").c_str(), "UTF-8");
}

std::string EscapeName(const std::string& name) {
  if (!g_terminalCodeset.empty() && !utf8::IsValid(name)) {
    if (auto text = Convert(name, "UTF-8", g_terminalCodeset.c_str())) return EscapeForTerminal(*text);
  }
  return EscapeForTerminal(name);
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

// Everything goes out through stdio: the program has no iostreams, whose
// set-up (the standard streams and the classic locale's facets) every start
// would pay for.
int FinishStandardOutput(int status) {
  const bool failed = std::fflush(stdout) != 0 || std::ferror(stdout);
  const int e = errno;
  // Closing is the last chance to hear of a write the system kept back.
  const bool closeFailed = std::fclose(stdout) != 0;
  if (failed || closeFailed) {
    ReportError(std::string(texts::kCliStandardOutput) + ": " + ErrnoReason(failed ? e : errno));
    return kExitFileError;
  }
  return status;
}

}  // namespace fendrill::cli
