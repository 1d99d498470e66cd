// The Windows program beside this one: a set it cuts from a file equals
// this program's byte for byte, and each joins the other's. It runs the
// Windows build under Wine when FENDRILL_WINDOWS_CLI names its .exe (as
// ./build.sh test does, in a prepared Wine prefix).
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "piece_set.h"

namespace fendrill::test {
namespace {

struct PeerCase {
  std::string name;  // the test's own name
  std::string source;
  std::uint64_t size;
  std::vector<std::string> options;  // after "split"
  std::string pieceSize;
};
void PrintTo(const PeerCase& c, std::ostream* os) { *os << c.name; }

// The set's files by name, with their bytes.
std::map<std::string, std::string> SetFiles(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& name : ListFolder(folder)) files[name] = ReadFile(JoinedPath(folder, name));
  return files;
}

// Runs the Windows program under Wine in `cwd`; its status.
int RunWindows(const std::string& exe, const std::vector<std::string>& args, const std::string& cwd) {
  std::string cmd = "cd " + ShellQuote(cwd) + " && timeout -s KILL 120 wine " + ShellQuote(exe);
  for (const auto& a : args) cmd += " " + ShellQuote(a);
  cmd += " </dev/null >/dev/null 2>&1";
  const int raw = std::system(cmd.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

class WindowsPeer : public ::testing::TestWithParam<PeerCase> {};

TEST_P(WindowsPeer, SetsAreByteIdenticalAndEachJoinsTheOthers) {
  const char* exe = std::getenv("FENDRILL_WINDOWS_CLI");
  if (!exe || !*exe) GTEST_SKIP() << "FENDRILL_WINDOWS_CLI does not name the Windows build's fendrill-cli.exe";
  const PeerCase& c = GetParam();
  TempDir onLinux, onWindows;
  const std::string bytes = PatternBytes(c.size, 21);
  WriteFile(onLinux / c.source, bytes);
  WriteFile(onWindows / c.source, bytes);
  std::vector<std::string> args = {"split", "--quiet"};
  args.insert(args.end(), c.options.begin(), c.options.end());
  args.push_back(c.source);
  args.push_back(c.pieceSize);

  const CliResult ours = RunCli(args, "", onLinux.path().string());
  ASSERT_EQ(ours.status, 0) << ours.err;
  ASSERT_EQ(RunWindows(exe, args, onWindows.path().string()), 0);
  const std::string folder = c.source + "子文件";
  const auto linuxSet = SetFiles(onLinux / folder), windowsSet = SetFiles(onWindows / folder);
  ASSERT_FALSE(linuxSet.empty());
  EXPECT_EQ(windowsSet.size(), linuxSet.size());
  for (const auto& [name, content] : linuxSet) {
    const auto theirs = windowsSet.find(name);
    ASSERT_NE(theirs, windowsSet.end()) << name << " is missing from the Windows set";
    EXPECT_TRUE(theirs->second == content) << name << " differs";
  }

  // Each joins the other's set: the two sets trade folders, and each
  // program merges what the other cut.
  const std::string first = PieceName(c.source, 1);
  fs::rename(PathOf(onLinux / folder), PathOf(onLinux / "cut-here"));
  fs::rename(PathOf(onWindows / folder), PathOf(onLinux / folder));
  fs::rename(PathOf(onLinux / "cut-here"), PathOf(onWindows / folder));
  const CliResult joined =
      RunCli({"merge", "--quiet", "-o", "joined", JoinedPath(folder, first)}, "", onLinux.path().string());
  EXPECT_EQ(joined.status, 0) << joined.err;
  EXPECT_TRUE(ReadFile(onLinux / "joined") == bytes) << "the Linux program joining the Windows set";
  EXPECT_EQ(RunWindows(exe, {"merge", "--quiet", "-o", "joined", folder + "\\" + first}, onWindows.path().string()),
            0);
  EXPECT_TRUE(ReadFile(onWindows / "joined") == bytes) << "the Windows program joining the Linux set";
}

INSTANTIATE_TEST_SUITE_P(
    Sets, WindowsPeer,
    ::testing::Values(PeerCase{"ascii_with_batch", "data.bin", 250000, {"--batch"}, "100K"},
                      PeerCase{"gbk_name", "报告.doc", 3 << 20, {"--batch"}, "1MB"},
                      PeerCase{"utf8_name", "España crème.txt", 9000, {}, "4000B"},
                      PeerCase{"no_checksum_file", "plain.iso", 5000, {"--no-checksum"}, "1000B"}),
    PrintedName());

}  // namespace
}  // namespace fendrill::test
