// The window program started as a user starts it: --help and --version are
// answered on the terminal and open no window, whatever the display.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "test_support.h"
#include "ui_test_support.h"
#include "ui_texts.h"

#ifndef FENDRILL_WINDOW_PATH
#error "the window program's tests are built with FENDRILL_WINDOW_PATH"
#endif
#ifndef FENDRILL_VERSION
#error "the window program's tests are built with FENDRILL_VERSION"
#endif

namespace fendrill::test {
namespace {

// The program with only `display` of the display variables set. A window
// that opened would keep it running: it is killed after 20 s (status 137).
CliResult RunWindowProgram(const std::string& display, const std::vector<std::string>& args, int killAfterS = 20) {
  TempDir io;
  std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + display +
                    " timeout --foreground -s KILL " + std::to_string(killAfterS) + " " +
                    ShellQuote(FENDRILL_WINDOW_PATH);
  for (const auto& a : args) cmd += " " + ShellQuote(a);
  cmd += " </dev/null >" + ShellQuote(io / "out") + " 2>" + ShellQuote(io / "err");
  const int raw = std::system(cmd.c_str());
  CliResult r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = ReadFile(io / "out");
  r.err = ReadFile(io / "err");
  return r;
}

struct TerminalCase {
  const char* name;
  const char* display;
  std::vector<std::string> args;
  bool version;
};

class TerminalAnswers : public ::testing::TestWithParam<TerminalCase> {};

TEST_P(TerminalAnswers, AnswerOnStandardOutputAndExitZero) {
  const TerminalCase& c = GetParam();
  const CliResult r = RunWindowProgram(c.display, c.args);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  if (c.version) {
    EXPECT_EQ(r.out, std::string(texts::kWindowVersionName) + FENDRILL_VERSION + "\n" +
                         std::string(texts::kVersionCopyright) + "\n" + std::string(texts::kVersionLicence) + "\n");
    EXPECT_EQ(r.out.rfind("fendrill (Fendrill) ", 0), 0u) << r.out;
  } else {
    EXPECT_EQ(r.out, texts::kWindowUsage);
    EXPECT_NE(r.out.find("--version"), std::string::npos);
  }
}

// Without a display, with one that cannot be reached, and with the
// offscreen platform (where a window, once open, would never end the run).
INSTANTIATE_TEST_SUITE_P(
    Program, TerminalAnswers,
    ::testing::Values(TerminalCase{"VersionWithoutDisplay", "", {"--version"}, true},
                      TerminalCase{"VersionOffscreen", "QT_QPA_PLATFORM=offscreen", {"--version"}, true},
                      TerminalCase{"VersionUnreachableDisplay", "DISPLAY=:4095", {"--version"}, true},
                      TerminalCase{"VersionAfterAFile", "QT_QPA_PLATFORM=offscreen", {"a.bin", "--version"}, true},
                      TerminalCase{"HelpWithoutDisplay", "", {"--help"}, false},
                      TerminalCase{"HelpOffscreen", "QT_QPA_PLATFORM=offscreen", {"--help"}, false},
                      TerminalCase{"HelpUnreachableDisplay", "DISPLAY=:4095", {"--help"}, false}),
    CaseName());

TEST(Program, WithoutADisplayItSaysWhatToDoInstead) {
  const CliResult r = RunWindowProgram("", {});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, std::string(texts::kNoDisplay) + "\n");
}

// A file named --help after "--" is a file, not a question: the window opens
// and stays open (until it is killed).
TEST(Program, HelpAfterDoubleDashIsAFileName) {
  const CliResult r = RunWindowProgram("QT_QPA_PLATFORM=offscreen", {"--", "--help"}, 3);
  EXPECT_EQ(r.status, 137);
  EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace fendrill::test
