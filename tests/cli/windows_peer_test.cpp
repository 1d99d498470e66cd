// The Windows program beside this one: a set it cuts from a file equals
// this program's byte for byte, and each joins the other's. It runs the
// Windows build under Wine when FENDRILL_WINDOWS_CLI names its .exe (as
// ./build.sh test does, in a prepared Wine prefix).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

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

namespace fendrill::test {
namespace {

// Ctrl+C on Windows is the stop SIGINT is on Linux: Wine turns the signal
// into the console's CTRL_C_EVENT, and the program removes what it wrote
// and ends with 130.
TEST(WindowsStop, CtrlCEndsASplitWith130AndLeavesNothing) {
  const char* exe = std::getenv("FENDRILL_WINDOWS_CLI");
  if (!exe || !*exe) GTEST_SKIP() << "FENDRILL_WINDOWS_CLI does not name the Windows build's fendrill-cli.exe";
  TempDir dir;
  {
    // Sparse: 3 GiB that take no room, cut into 100 MiB pieces.
    std::ofstream(PathOf(dir / "big.bin"), std::ios::binary).close();
    fs::resize_file(PathOf(dir / "big.bin"), std::uint64_t{3} << 30);
  }
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    const int err = ::open((dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(err, 2);
    ::execlp("wine", "wine", exe, "split", "big.bin", "100M", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Stop it while it writes: once its first pieces are there.
  const std::string parts = dir / "big.bin子文件/.big.bin.parts";
  for (int i = 0; i < 600 && (!fs::exists(PathOf(parts)) || ListFolder(parts).size() < 2); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(fs::exists(PathOf(parts))) << "the split never started writing";
  ::kill(child, SIGINT);
  int raw = 0;
  ASSERT_EQ(::waitpid(child, &raw, 0), child);
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 130);
  EXPECT_EQ(ListFolder(dir.path().string()), (std::vector<std::string>{"big.bin", "err"}));
  EXPECT_FALSE(ReadFile(dir / "err").empty()) << "it says that it stopped";
}

}  // namespace
}  // namespace fendrill::test
