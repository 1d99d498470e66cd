// fendrill-cli on a terminal: the bar, and stopping by a signal. The real
// binary runs under a pseudo-terminal of a chosen width.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "cli_runner.h"
#include "progress_bar.h"
#include "terminal_text.h"
#include "utf8.h"

namespace fendrill::test {
namespace {

struct PtyResult {
  int status = -1;  // exit status, or -1 when killed by a signal
  std::string output;  // standard output and error as the terminal got them
};

// Runs fendrill-cli on a terminal `columns` wide. `onOutput` sees all output
// so far each time more arrives and may act on the child (by its pid) or
// type on its terminal (the master side). It runs in `cwd` when one is given.
using OnOutput = std::function<void(const std::string& output, pid_t child, int terminal)>;
PtyResult RunOnTerminal(const std::vector<std::string>& args, unsigned short columns, bool ignoreSigint,
                        const OnOutput& onOutput = {}, const std::string& cwd = {}) {
  struct winsize ws {};
  ws.ws_col = columns;
  ws.ws_row = 24;
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) return {};
  if (pid == 0) {
    if (ignoreSigint) ::signal(SIGINT, SIG_IGN);
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
    std::vector<char*> argv;
    std::string path = FENDRILL_CLI_PATH;
    argv.push_back(path.data());
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(path.c_str(), argv.data());
    ::_exit(127);
  }
  PtyResult r;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    struct pollfd p {master, POLLIN, 0};
    if (::poll(&p, 1, 200) > 0) {
      char buf[4096];
      const ssize_t n = ::read(master, buf, sizeof buf);
      if (n <= 0) break;  // EIO once the child has closed the terminal
      r.output.append(buf, static_cast<std::size_t>(n));
      if (onOutput) onOutput(r.output, pid, master);
    } else if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      break;
    }
  }
  int raw = 0;
  ::waitpid(pid, &raw, 0);
  ::close(master);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

// The pieces of terminal output between carriage returns and line ends,
// with the erase-line sequence taken out: what stood on the screen.
std::vector<std::string> ScreenSegments(const std::string& output) {
  std::vector<std::string> segments;
  std::string current;
  for (std::size_t i = 0; i < output.size(); ++i) {
    if (output.compare(i, 3, "\x1b[K") == 0) {
      i += 2;
    } else if (output[i] == '\r' || output[i] == '\n') {
      if (!current.empty()) segments.push_back(current);
      current.clear();
    } else {
      current += output[i];
    }
  }
  if (!current.empty()) segments.push_back(current);
  return segments;
}

TEST(TerminalBar, ASplitEndsWithTheBarErasedAndTheResultAtColumnZero) {
  TempDir dir;
  WriteFile(dir / "分割测试文件.bin", PatternBytes(3 << 20));
  const PtyResult r = RunOnTerminal({"split", dir / "分割测试文件.bin", "64KB"}, 60, false);
  ASSERT_EQ(r.status, 0) << r.output;
  // The bar was drawn: percentage and bytes.
  EXPECT_NE(r.output.find('%'), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("MiB"), std::string::npos) << r.output;
  const std::size_t result = r.output.find("分割成功");
  ASSERT_NE(result, std::string::npos);
  // Nothing of the bar before the result on its line: it follows an erased
  // line, or a line end.
  const std::string before = r.output.substr(0, result);
  EXPECT_TRUE(before.ends_with("\r\x1b[K") || before.ends_with("\n")) << before;
  for (const std::string& segment : ScreenSegments(r.output)) {
    if (segment.find('%') == std::string::npos) continue;
    EXPECT_LE(cli::DisplayWidth(segment), 59u) << segment;
  }
}

// A name that holds a terminal command (here: set the window title) is
// shown escaped in the bar too, never sent to the terminal. The pieces come
// from the terminal itself, typed slowly, so that the bar stays up naming
// the piece it has just written.
TEST(TerminalBar, ANameWithATerminalCommandIsShownEscaped) {
  TempDir dir;
  const std::string name = "t\x1b]0;owned\x07";
  const std::string line = std::string(99, 'x') + "\n";
  int typed = 0;
  bool ended = false;
  const PtyResult r = RunOnTerminal(
      {"split", "--name", name, "-", "1KB"}, 200, false, [&](const std::string& out, pid_t, int terminal) {
        if (ended || out.find("正在分割") == std::string::npos) return;
        if (typed >= 12 && (out.find("owned") != std::string::npos || typed >= 60)) {
          ended = true;
          ASSERT_EQ(::write(terminal, "\x04", 1), 1);  // end of input
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(typed < 12 ? 0 : 120));
        ASSERT_EQ(::write(terminal, line.data(), line.size()), static_cast<ssize_t>(line.size()));
        ++typed;
      },
      dir.path().string());
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("owned"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("\x1b]"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find('\x07'), std::string::npos) << r.output;
}

TEST(TerminalBar, StaysOffUnderQuietAndWhenStandardErrorIsNoTerminal) {
  TempDir dir;
  WriteFile(dir / "q.bin", PatternBytes(1 << 20));
  const PtyResult quiet = RunOnTerminal({"split", "--quiet", dir / "q.bin", "64KB"}, 60, false);
  ASSERT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.output.find('%'), std::string::npos) << quiet.output;
  EXPECT_EQ(quiet.output.find("\x1b[K"), std::string::npos);
  fs::remove_all(dir / "q.bin子文件");
  const CliResult piped = RunCli({"split", dir / "q.bin", "64KB"});
  ASSERT_EQ(piped.status, 0);
  EXPECT_EQ(piped.err, "");
}

struct WidthCase {
  std::string name;
  std::size_t columns;
  std::string text;
};
void PrintTo(const WidthCase& c, std::ostream* os) { *os << c.name; }

class BarLine : public ::testing::TestWithParam<WidthCase> {};

TEST_P(BarLine, FitsTheTerminalCountingChineseAsTwoColumns) {
  const auto& c = GetParam();
  for (const std::uint64_t done : {std::uint64_t{0}, std::uint64_t{1} << 29, std::uint64_t{3} << 30}) {
    const std::string line = cli::TerminalProgress::Line(c.text, done, 3ull << 30, 2.5, c.columns);
    EXPECT_LE(cli::DisplayWidth(line), c.columns - 1) << line;
    if (c.columns >= 40) {
      EXPECT_NE(line.find("3.0 GiB"), std::string::npos) << line;
      EXPECT_NE(line.find('%'), std::string::npos) << line;
    }
  }
  // Done never shows past the total.
  const std::string over = cli::TerminalProgress::Line(c.text, 4ull << 30, 3ull << 30, 1, c.columns);
  EXPECT_EQ(over.find("4.0 GiB"), std::string::npos) << over;
}

INSTANTIATE_TEST_SUITE_P(
    Widths, BarLine,
    ::testing::Values(WidthCase{"Narrow20", 20, "正在分割生成 很长的中文文件名.iso.007"},
                      WidthCase{"Sixty", 60, "正在分割生成 很长的中文文件名很长的中文文件名.iso.007"},
                      WidthCase{"Eighty", 80, "正在合并 report.doc.012"},
                      WidthCase{"Wide200", 200, "正在分割生成 big.iso.021"}),
    PrintedName());

TEST(TerminalBar, DisplayWidthCountsWideCharactersTwice) {
  EXPECT_EQ(cli::DisplayWidth("abc"), 3u);
  EXPECT_EQ(cli::DisplayWidth("分割成功"), 8u);
  EXPECT_EQ(cli::DisplayWidth("a，b"), 4u);  // a fullwidth comma
}

// A merge over an existing output waits at the replacement question; the
// moment is the same on every machine.
std::string SetWithExistingOutput(const TempDir& dir) {
  MakeSet(dir, "a", {4096, 4096, 100});
  WriteFile(dir / "a.duv", "a.txt");
  WriteFile(dir / "a.txt", "old contents");
  return dir / "a.001";
}

struct SignalCase {
  int number;
};
void PrintTo(const SignalCase& c, std::ostream* os) { *os << sigabbrev_np(c.number); }

class TerminalStopSignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(TerminalStopSignal, AtTheReplacementQuestionStopsWith128PlusTheSignalAndLeavesNothing) {
  const int number = GetParam().number;
  TempDir dir;
  const std::string first = SetWithExistingOutput(dir);
  const auto before = ListFolder(dir.path().string());
  bool sent = false;
  const PtyResult r = RunOnTerminal({"merge", first}, 80, false, [&](const std::string& out, pid_t pid, int) {
    if (!sent && out.find("[y/N]") != std::string::npos) {
      sent = true;
      ::kill(pid, number);
    }
  });
  ASSERT_TRUE(sent) << r.output;
  EXPECT_EQ(r.status, 128 + number) << r.output;
  EXPECT_NE(r.output.find("已停止，没有留下任何文件。"), std::string::npos) << r.output;
  EXPECT_EQ(ListFolder(dir.path().string()), before);
  EXPECT_EQ(ReadFile(dir / "a.txt"), "old contents");
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminalStopSignal,
                         ::testing::Values(SignalCase{SIGINT}, SignalCase{SIGTERM}, SignalCase{SIGHUP}),
                         PrintedName());

struct AnswerCase {
  const char* locale;
  const char* answer;
  bool replaces;
};
void PrintTo(const AnswerCase& c, std::ostream* os) {
  *os << c.locale << " " << (c.replaces ? "yes" : "no") << " " << (static_cast<unsigned char>(c.answer[0]) < 0x80 ? c.answer : "hanzi");
}

class TerminalAnswer : public ::testing::TestWithParam<AnswerCase> {};

// The replacement question takes the locale's yes: 是 as well as y in zh_CN.
TEST_P(TerminalAnswer, TheLocalesYesReplacesAndAnythingElseKeeps) {
  const AnswerCase& c = GetParam();
  const locale_t available = ::newlocale(LC_ALL_MASK, c.locale, static_cast<locale_t>(0));
  if (!available) GTEST_SKIP() << "the " << c.locale << " locale is not generated on this machine";
  ::freelocale(available);
  TempDir dir;
  const std::string first = SetWithExistingOutput(dir);
  const std::string joined = ReadFile(dir / "a.001") + ReadFile(dir / "a.002") + ReadFile(dir / "a.003");
  ::setenv("LC_ALL", c.locale, 1);
  bool answered = false;
  const PtyResult r = RunOnTerminal({"merge", "--quiet", first}, 80, false, [&](const std::string& out, pid_t, int terminal) {
    if (!answered && out.find("[y/N]") != std::string::npos) {
      answered = true;
      const std::string line = std::string(c.answer) + "\n";
      ASSERT_EQ(::write(terminal, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    }
  });
  ::unsetenv("LC_ALL");
  ASSERT_TRUE(answered) << r.output;
  EXPECT_EQ(r.status, c.replaces ? 0 : 1) << r.output;
  if (c.replaces) EXPECT_TRUE(ReadFile(dir / "a.txt") == joined);
  else EXPECT_EQ(ReadFile(dir / "a.txt"), "old contents");
}

INSTANTIATE_TEST_SUITE_P(Locales, TerminalAnswer,
                         ::testing::Values(AnswerCase{"zh_CN.UTF-8", "是", true}, AnswerCase{"zh_CN.UTF-8", "y", true},
                                           AnswerCase{"zh_CN.UTF-8", "否", false}, AnswerCase{"zh_CN.UTF-8", "", false},
                                           AnswerCase{"C", "y", true}, AnswerCase{"C", "是", false}),
                         PrintedName());

TEST(TerminalStop, AnIgnoredSigintStaysIgnoredAndTheQuestionStillTakesItsAnswer) {
  TempDir dir;
  MakeSet(dir, "a", {4096, 4096, 100});
  const std::string joined = ReadFile(dir / "a.001") + ReadFile(dir / "a.002") + ReadFile(dir / "a.003");
  WriteFile(dir / "a.duv", "a.txt");
  WriteFile(dir / "a.txt", "old contents");
  bool answered = false;
  bool aliveAfterSigint = false;
  const PtyResult r = RunOnTerminal({"merge", dir / "a.001"}, 80, true, [&](const std::string& out, pid_t pid, int terminal) {
    if (!answered && out.find("[y/N]") != std::string::npos) {
      answered = true;
      ::kill(pid, SIGINT);
      // An unignored SIGINT would end the program at once.
      ::usleep(200 * 1000);
      siginfo_t info {};
      aliveAfterSigint = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                         info.si_pid == 0;
      ASSERT_EQ(::write(terminal, "y\n", 2), 2);
    }
  });
  EXPECT_TRUE(aliveAfterSigint) << r.output;
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("合并成功"), std::string::npos) << r.output;
  EXPECT_TRUE(ReadFile(dir / "a.txt") == joined);
}

TEST(TerminalStop, SigintDuringASplitRemovesEveryPieceAndTheFolder) {
  TempDir dir;
  // A sparse source: large enough that the split is still running when the
  // signal arrives, without filling the disk.
  {
    const int fd = ::open((dir / "big.img").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 1ll << 30), 0);
    ::close(fd);
  }
  const auto before = ListFolder(dir.path().string());
  bool sent = false;
  const PtyResult r = RunOnTerminal({"split", dir / "big.img", "1100KB"}, 80, false, [&](const std::string& out, pid_t pid, int) {
    // Hold the child still from its first bar until the signal is in.
    if (!sent && out.find('%') != std::string::npos) {
      sent = true;
      ::kill(pid, SIGSTOP);
      ::kill(pid, SIGINT);
      ::kill(pid, SIGCONT);
    }
  });
  ASSERT_TRUE(sent) << r.output;
  EXPECT_EQ(r.status, 130) << r.output;
  EXPECT_NE(r.output.find("已停止，没有留下任何文件。"), std::string::npos) << r.output;
  EXPECT_EQ(ListFolder(dir.path().string()), before);
}

// ---------------------------------------------------------------------------
// Names whose bytes would drive the terminal.

// Where the output holds something a terminal would act on or hide: a
// control other than the tab, line end and carriage return, an ESC other than
// the bar's own erase, a byte that is not UTF-8 (0x9B alone is CSI), a C1
// control or an invisible format character. npos when there is none.
std::size_t FirstDrivingByte(const std::string& output) {
  for (std::size_t i = 0; i < output.size();) {
    if (output.compare(i, 4, "\r\x1b[K") == 0 || output.compare(i, 3, "\x1b[K") == 0) {
      i += output[i] == '\r' ? 4 : 3;
      continue;
    }
    const utf8::Step step = utf8::Read(output, i);
    if (!step.valid) return i;
    const bool ours = step.codePoint == '\n' || step.codePoint == '\r' || step.codePoint == '\t';
    if (!ours && utf8::IsInvisible(step.codePoint)) return i;
    i += step.length;
  }
  return std::string::npos;
}

struct DrivingName {
  std::string name;
  std::string bytes;
  std::string shown;  // how the terminal shows it
};
void PrintTo(const DrivingName& c, std::ostream* os) { *os << c.name; }

class TerminalInjection : public ::testing::TestWithParam<DrivingName> {};

TEST_P(TerminalInjection, ReachesNeitherTheBarNorInfoNorAnErrorLineExceptEscaped) {
  const DrivingName& c = GetParam();
  TempDir dir;
  WriteFile(dir / c.bytes, PatternBytes(300 << 10, 5));
  const PtyResult split = RunOnTerminal({"split", dir / c.bytes, "64KB"}, 200, false);
  ASSERT_EQ(split.status, 0) << split.output;
  EXPECT_NE(split.output.find('%'), std::string::npos) << "the bar was drawn: " << split.output;
  const std::string first = dir / (c.bytes + "子文件") + "/" + c.bytes + ".001";
  const CliResult info = RunCli({"info", first});
  ASSERT_EQ(info.status, 0) << info.err;
  const CliResult missing = RunCli({"info", dir / (c.bytes + ".009")});
  EXPECT_EQ(missing.status, 3) << missing.err;
  // The record line stands for what it cannot show with U+FFFD.
  for (const std::string* out : {&split.output, &info.out, &info.err, &missing.err}) {
    const std::size_t at = FirstDrivingByte(*out);
    EXPECT_EQ(at, std::string::npos) << "at " << at << " of " << *out;
  }
  EXPECT_NE(info.out.find(c.shown), std::string::npos) << info.out;
  EXPECT_NE(missing.err.find(c.shown), std::string::npos) << missing.err;
}

INSTANTIATE_TEST_SUITE_P(
    Names, TerminalInjection,
    ::testing::Values(
        // A lead byte whose promised continuation is an ESC.
        DrivingName{"lead_byte_then_escape", "x\xC4\x1b[2J", "x\\xC4\\x1B[2J"},
        DrivingName{"cut_four_byte_lead_then_escape", "y\xF0\x9F\x1b[2J", "y\\xF0\\x9F\\x1B[2J"},
        // CSI as one raw byte, and as the character U+009B.
        DrivingName{"raw_c1_csi", "z\x9b" "2J", "z\\x9B2J"},
        DrivingName{"c1_csi_character", "w\xC2\x9B" "2J", "w\\u{009B}2J"},
        // Invisible: a word joiner, a right-to-left isolate.
        DrivingName{"word_joiner", "v\xE2\x81\xA0" "u", "v\\u{2060}u"},
        DrivingName{"right_to_left_isolate", "s\xE2\x81\xA7" "exe.txt", "s\\u{2067}exe.txt"}),
    PrintedName());

struct EscapeCase {
  std::string name;
  std::string text;
  std::string escaped;
  std::size_t width;  // of the text as it is
};
void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }

class TerminalEscape : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(TerminalEscape, ShowsEveryByteThatIsNoVisibleCharacterAsAnEscape) {
  const EscapeCase& c = GetParam();
  EXPECT_EQ(cli::EscapeForTerminal(c.text), c.escaped);
  EXPECT_EQ(FirstDrivingByte(cli::EscapeForTerminal(c.text)), std::string::npos);
  EXPECT_EQ(cli::DisplayWidth(c.text), c.width);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TerminalEscape,
    ::testing::Values(EscapeCase{"plain", "报告 v2.doc", "报告 v2.doc", 11},
                      EscapeCase{"line_break_and_tab", "a\nb\tc", "a\\x0Ab\\x09c", 3},
                      EscapeCase{"delete", "a\x7f", "a\\x7F", 1},
                      EscapeCase{"lead_then_escape", "x\xC4\x1b[2J", "x\\xC4\\x1B[2J", 5},
                      EscapeCase{"three_byte_lead_cut", "\xE4\xB8" "a", "\\xE4\\xB8a", 3},
                      EscapeCase{"raw_csi", "\x9b" "2J", "\\x9B2J", 3},
                      EscapeCase{"c1_next_line", "a\xC2\x85" "b", "a\\u{0085}b", 2},
                      EscapeCase{"overlong_slash", "\xC0\xAF", "\\xC0\\xAF", 2},
                      EscapeCase{"surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80", 3},
                      EscapeCase{"soft_hyphen", "a\xC2\xAD" "b", "a\\u{00AD}b", 2},
                      EscapeCase{"word_joiner", "a\xE2\x81\xA0" "b", "a\\u{2060}b", 2},
                      EscapeCase{"byte_order_mark", "\xEF\xBB\xBF" "a", "\\u{FEFF}a", 1},
                      EscapeCase{"emoji_stays", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", 2}),
    PrintedName());

}  // namespace
}  // namespace fendrill::test
