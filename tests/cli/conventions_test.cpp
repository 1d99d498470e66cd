// fendrill-cli as a terminal tool: exact output and exit status of a table
// of calls, sizes, where pieces and outputs go, standard input and output,
// write errors on standard output, and the locale's character set.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <clocale>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "cli_runner.h"

#ifndef FENDRILL_VERSION
#error "the CLI tests are built with FENDRILL_VERSION"
#endif

namespace fendrill::test {
namespace {

const std::string kHint = "用 fendrill-cli --help 查看用法。\n";

// Runs `shell` (which names the program as $CLI) in `cwd`, standard input
// empty unless redirected in `shell`.
CliResult RunShell(const std::string& shell, const std::string& cwd) {
  TempDir io;
  const std::string cmd = "cd " + ShellQuote(cwd) + " && CLI=" + ShellQuote(FENDRILL_CLI_PATH) + " && { " +
                          shell + " ; } </dev/null >" + ShellQuote(io / "out") + " 2>" + ShellQuote(io / "err");
  // The program reads its standard input only where `shell` gives one.
  const int raw = std::system(("bash -c " + ShellQuote(cmd)).c_str());
  CliResult r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = ReadFile(io / "out");
  r.err = ReadFile(io / "err");
  return r;
}

std::string Substitute(std::string text, const std::string& dir) {
  for (std::size_t at; (at = text.find("$D")) != std::string::npos;) text.replace(at, 2, dir);
  return text;
}

// A folder every case may use: ten.bin (10 bytes), a.001 + a.002, and
// taken.bin whose pieces folder's name is taken by a file.
void Populate(const TempDir& dir) {
  WriteFile(dir / "ten.bin", PatternBytes(10));
  MakeSet(dir, "a", {50, 5});
  WriteFile(dir / "taken.bin", PatternBytes(3000));
  WriteFile(dir / "taken.bin子文件", "a file");
  ::mkfifo((dir / "fifo").c_str(), 0600);
}

struct Call {
  std::string name;
  std::vector<std::string> args;  // "$D" is the case's folder
  int status;
  std::string out;
  std::string err;
};
void PrintTo(const Call& c, std::ostream* os) { *os << c.name; }

class CliCall : public ::testing::TestWithParam<Call> {};

TEST_P(CliCall, PrintsExactlyThisAndExitsWithItsStatus) {
  TempDir dir;
  Populate(dir);
  std::vector<std::string> args;
  for (const auto& a : GetParam().args) args.push_back(Substitute(a, dir.path().string()));
  const CliResult r = RunCli(args);
  EXPECT_EQ(r.status, GetParam().status);
  EXPECT_EQ(r.out, Substitute(GetParam().out, dir.path().string()));
  EXPECT_EQ(r.err, Substitute(GetParam().err, dir.path().string()));
  // A refused call writes nothing.
  EXPECT_EQ(ListFolder(dir.path().string()),
            (std::vector<std::string>{"a.001", "a.002", "fifo", "taken.bin", "taken.bin子文件", "ten.bin"}));
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliCall,
    ::testing::Values(
        Call{"version", {"--version"}, 0,
             std::string("fendrill-cli (Fendrill) ") + FENDRILL_VERSION +
                 "\nCopyright (C) 2026 The Fendrill developers\n"
                 "许可证: MIT <https://opensource.org/licenses/MIT>。本程序不提供任何担保。\n",
             ""},
        Call{"unknown option", {"split", "--frobnicate", "$D/ten.bin", "1B"}, 2, "",
             "fendrill-cli: 未知选项: --frobnicate\n" + kHint},
        Call{"unknown short option", {"merge", "-x", "$D/a.001"}, 2, "", "fendrill-cli: 未知选项: -x\n" + kHint},
        Call{"unknown program option", {"--frob", "split"}, 2, "", "fendrill-cli: 未知选项: --frob\n" + kHint},
        Call{"missing value short", {"merge", "$D/a.001", "-o"}, 2, "", "fendrill-cli: 选项缺少参数: -o\n" + kHint},
        Call{"missing value long", {"split", "$D/ten.bin", "1B", "--output-dir"}, 2, "",
             "fendrill-cli: 选项缺少参数: --output-dir\n" + kHint},
        Call{"value given to a flag", {"merge", "--yes=no", "$D/a.001"}, 2, "",
             "fendrill-cli: 选项不带参数: --yes\n" + kHint},
        Call{"too many operands", {"info", "$D/a.001", "$D/a.002"}, 2, "",
             "fendrill-cli: 参数太多: $D/a.002\n" + kHint},
        Call{"too few operands", {"split", "$D/ten.bin"}, 2, "", "fendrill-cli: 参数不足\n" + kHint},
        Call{"unknown command", {"shred", "$D/ten.bin"}, 2, "", "fendrill-cli: 未知命令: shred\n" + kHint},
        Call{"no command", {}, 2, "", "fendrill-cli: 缺少命令\n" + kHint},
        Call{"double dash ends options", {"info", "--", "--odd.001"}, 3, "",
             "fendrill-cli: /--odd.001: 文件或目录不存在\n"},
        Call{"missing file", {"split", "$D/missing.bin", "1B"}, 3, "",
             "fendrill-cli: $D/missing.bin: 文件或目录不存在\n"},
        Call{"a folder", {"info", "$D"}, 3, "", "fendrill-cli: $D: 这是一个目录\n"},
        Call{"pieces folder name taken by a file", {"split", "--quiet", "$D/taken.bin", "1KB"}, 3, "",
             "fendrill-cli: $D/taken.bin子文件: 已存在同名文件\n"},
        Call{"size unreadable", {"split", "$D/ten.bin", "12XB"}, 2, "",
             "fendrill-cli: 无法识别的子文件大小: 12XB\n" + kHint},
        Call{"size past the largest number", {"split", "$D/ten.bin", "2147483648B"}, 2, "",
             "fendrill-cli: 子文件大小超出上限 (数字最大 2147483647，G 时最大 2097151): 2147483648B\n" + kHint},
        Call{"size past the largest gigabytes", {"split", "$D/ten.bin", "2097152g"}, 2, "",
             "fendrill-cli: 子文件大小超出上限 (数字最大 2147483647，G 时最大 2097151): 2097152g\n" + kHint},
        Call{"largest gigabytes accepted", {"split", "$D/ten.bin", "2097151GiB"}, 1, "",
             "fendrill-cli: 子文件比原文件大，将不做切割\n"},
        Call{"largest number accepted", {"split", "$D/ten.bin", "2147483647B"}, 1, "",
             "fendrill-cli: 子文件比原文件大，将不做切割\n"},
        Call{"size zero", {"split", "$D/ten.bin", "0G"}, 1, "", "fendrill-cli: 子文件大小不能为0\n"},
        Call{"output dir missing", {"split", "-d", "$D/nowhere", "$D/ten.bin", "1B"}, 3, "",
             "fendrill-cli: $D/nowhere: 文件或目录不存在\n"},
        Call{"stream without a name", {"split", "-", "1KB"}, 2, "",
             "fendrill-cli: 从标准输入分割时要用 --name 给出文件名\n" + kHint},
        Call{"stream name with a folder", {"split", "--name=x/y", "-", "1KB"}, 2, "",
             "fendrill-cli: --name 应为不含 / 的文件名: x/y\n" + kHint},
        Call{"device output refused", {"merge", "--quiet", "--yes", "-o", "/dev/null", "$D/a.001"}, 3, "",
             "fendrill-cli: /dev/null: 不是普通文件，不能替换\n"},
        Call{"the stdout link is not replaced", {"merge", "--quiet", "--yes", "-o", "/dev/stdout", "$D/a.001"}, 3,
             "", "fendrill-cli: /dev/stdout: 不是普通文件，不能替换\n"},
        Call{"fifo output refused", {"merge", "--quiet", "--yes", "--output=$D/fifo", "$D/a.001"}, 3, "",
             "fendrill-cli: $D/fifo: 不是普通文件，不能替换\n"},
        Call{"empty output name", {"merge", "--quiet", "-o", "", "$D/a.001"}, 1, "",
             "fendrill-cli: 请输入合并后文件名\n"},
        Call{"folder output refused", {"merge", "--quiet", "--yes", "-o", "$D", "$D/a.001"}, 3, "",
             "fendrill-cli: $D: 这是一个目录\n"}),
    PrintedName());

TEST(CliSizes, EachSpellingCutsPiecesOfItsSize) {
  struct Case {
    const char* size;
    std::uint64_t pieceBytes;
  } cases[] = {{"2KiB", 2048}, {"2kib", 2048}, {"1MiB", 1 << 20}, {"1mib", 1 << 20}, {"1Mb", 1 << 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    TempDir dir;
    WriteFile(dir / "s.bin", PatternBytes(c.pieceBytes * 2 + 1));
    const CliResult r = RunCli({"split", "--quiet", dir / "s.bin", c.size});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(std::filesystem::file_size(dir / "s.bin子文件/s.bin.001"), c.pieceBytes);
    EXPECT_EQ(std::filesystem::file_size(dir / "s.bin子文件/s.bin.003"), 1u);
  }
}

// GNU split reads a bare size as bytes and K and KiB as 1024; so do we
// (KB too is 1024 here, where GNU reads 1000). The pieces come out the same.
TEST(CliSizes, ABareNumberIsBytesAndCutsThePiecesGnuSplitCuts) {
  struct Case {
    const char* ours;
    const char* gnu;
  } cases[] = {{"100000", "100000"}, {"4097", "4097"}, {"30K", "30K"},
               {"30KiB", "30KiB"},   {"30KB", "30K"},   {"1m", "1M"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ours);
    TempDir dir;
    WriteFile(dir / "s.bin", PatternBytes((2 << 20) + 12345, 8));
    ASSERT_EQ(RunCli({"split", "--quiet", dir / "s.bin", c.ours}).status, 0);
    ASSERT_EQ(RunShell(std::string("mkdir gnu && split -b ") + c.gnu + " -d -a 3 --numeric-suffixes=1 s.bin gnu/s.bin.",
                       dir.path().string())
                  .status,
              0);
    std::vector<std::string> ours = ListFolder(dir / "s.bin子文件");
    std::erase_if(ours, [](const std::string& n) { return n == "s.bin.duv" || n == "s.bin.sha256"; });
    ASSERT_EQ(ours, ListFolder(dir / "gnu"));
    for (const std::string& piece : ours) {
      EXPECT_TRUE(ReadFile(dir / ("s.bin子文件/" + piece)) == ReadFile(dir / ("gnu/" + piece))) << piece;
    }
  }
}

TEST(CliPlaces, OutputDirHoldsThePiecesFolderAndTheSourceFolderStaysAsItWas) {
  TempDir dir;
  const std::string bytes = PatternBytes(2500);
  std::filesystem::create_directory(dir / "src");
  std::filesystem::create_directory(dir / "out");
  WriteFile(dir / "src/s.bin", bytes);
  const CliResult r = RunCli({"split", "--quiet", "--output-dir=" + dir / "out", dir / "src/s.bin", "1KB"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ListFolder(dir / "src"), std::vector<std::string>{"s.bin"});
  EXPECT_EQ(ListFolder(dir / "out/s.bin子文件"),
            (std::vector<std::string>{"s.bin.001", "s.bin.002", "s.bin.003", "s.bin.duv", "s.bin.sha256"}));
  const CliResult merged = RunCli({"merge", "--quiet", "-o", "joined", "out/s.bin子文件/s.bin.001"}, "", dir.path().string());
  ASSERT_EQ(merged.status, 0) << merged.err;
  EXPECT_TRUE(ReadFile(dir / "joined") == bytes);
}

// /dev/shm is a tmpfs like any other folder: a merge may create and
// replace regular files there; only /dev's links and devices are refused.
TEST(CliPlaces, ARegularFileUnderDevShmIsAnOrdinaryOutput) {
  if (!std::filesystem::is_directory("/dev/shm") || ::access("/dev/shm", W_OK) != 0) {
    GTEST_SKIP() << "no writable /dev/shm";
  }
  TempDir dir;
  const std::string bytes = PatternBytes(3000, 4);
  WriteFile(dir / "s", bytes);
  ASSERT_EQ(RunCli({"split", "--quiet", dir / "s", "1KB"}).status, 0);
  TempDir shm("/dev/shm");
  for (int round = 0; round < 2; ++round) {  // a new file, then replacing it
    const CliResult r = RunCli({"merge", "--quiet", "--yes", "-o", shm / "joined", dir / "s子文件/s.001"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(ReadFile(shm / "joined") == bytes);
  }
}

TEST(CliStreams, APipeIsCutAndJoinedBackToStandardOutputByteIdentical) {
  TempDir dir;
  // Not a multiple of the piece size, and larger than the copy buffer.
  const std::string bytes = PatternBytes((3 << 20) + 4321, 5);
  WriteFile(dir / "source", bytes);
  const CliResult split = RunShell("cat source | $CLI split --name data.bin - 1MiB", dir.path().string());
  ASSERT_EQ(split.status, 0) << split.err;
  EXPECT_EQ(split.out.rfind("分割成功\n", 0), 0u) << split.out;
  EXPECT_NE(split.out.find("\t分割data.bin\t生成子文件4个\n"), std::string::npos) << split.out;
  EXPECT_EQ(ListFolder(dir / "data.bin子文件"),
            (std::vector<std::string>{"data.bin.001", "data.bin.002", "data.bin.003", "data.bin.004", "data.bin.duv", "data.bin.sha256"}));
  EXPECT_EQ(ReadFile(dir / "data.bin子文件/data.bin.duv"), "data.bin");

  const CliResult merge =
      RunShell("$CLI merge -o - data.bin子文件/data.bin.001 | cat > joined", dir.path().string());
  ASSERT_EQ(merge.status, 0) << merge.err;
  EXPECT_TRUE(ReadFile(dir / "joined") == bytes);
  // The outcome and the record go to standard error: standard output is data.
  EXPECT_EQ(merge.err.rfind("合并成功\n", 0), 0u) << merge.err;
  EXPECT_NE(merge.err.find("\t合并data.bin.001等文件\t生成文件标准输出\n"), std::string::npos) << merge.err;
  EXPECT_EQ(ListFolder(dir.path().string()), (std::vector<std::string>{"data.bin子文件", "joined", "source"}));
}

// Standard output redirected onto a file takes the joined bytes whole,
// whether the shell emptied the file (>) or appends to it (>>, which the
// system's fast ways cannot write); pieces of several MiB each, with and
// without a checksum file.
TEST(CliStreams, StandardOutputOntoAFileTakesTheJoinedBytesEmptiedOrAppended) {
  TempDir dir;
  const std::string bytes = PatternBytes((5 << 20) + 4321, 6);
  WriteFile(dir / "source", bytes);
  ASSERT_EQ(RunCli({"split", "--quiet", dir / "source", "2MiB"}).status, 0);
  const std::string head = "kept before\n";
  for (const bool checksum : {true, false}) {
    if (!checksum) std::filesystem::remove(PathOf(dir / "source子文件/source.sha256"));
    for (const auto& [redirect, expected] : {std::pair<std::string, std::string>{">", bytes}, {">>", head + bytes}}) {
      SCOPED_TRACE(redirect + (checksum ? " with a checksum file" : " without"));
      WriteFile(dir / "joined", head);
      const CliResult r = RunShell("$CLI merge --quiet -o - source子文件/source.001 " + redirect + " joined", dir.path().string());
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(ReadFile(dir / "joined") == expected);
    }
  }
}

TEST(CliStreams, AnEmptyPipeGivesOneEmptyPiece) {
  TempDir dir;
  const CliResult r = RunShell("$CLI split --quiet --name e - 1KB < /dev/null", dir.path().string());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ListFolder(dir / "e子文件"), (std::vector<std::string>{"e.001", "e.duv", "e.sha256"}));
  EXPECT_EQ(std::filesystem::file_size(dir / "e子文件/e.001"), 0u);
}

// A streamed set proves itself like any other: sha256sum accepts its
// checksum file, and a merge to standard output says when a piece did not
// match, after the fact, since the bytes are already gone.
TEST(CliStreams, AStreamedSetCarriesChecksumsAndAStreamedMergeReportsDamage) {
  TempDir dir;
  const std::string bytes = PatternBytes(5000, 9);
  WriteFile(dir / "source", bytes);
  ASSERT_EQ(RunShell("$CLI split --quiet --name d.bin - 2KB < source", dir.path().string()).status, 0);
  const CliResult peer = RunShell("cd d.bin子文件 && sha256sum -c --quiet d.bin.sha256", dir.path().string());
  EXPECT_EQ(peer.status, 0) << peer.out << peer.err;

  std::string damaged = ReadFile(dir / "d.bin子文件/d.bin.002");
  damaged[100] ^= 1;
  WriteFile(dir / "d.bin子文件/d.bin.002", damaged);
  const CliResult merge = RunShell("$CLI merge --quiet -o - d.bin子文件/d.bin.001 > joined", dir.path().string());
  EXPECT_EQ(merge.status, 4) << merge.err;
  EXPECT_NE(merge.err.find("fendrill-cli: 子文件d.bin.002的内容与校验值不符：子文件已损坏，或混入了另一次分割的子文件。"
                           "已经写到标准输出的内容不是原文件。\n"),
            std::string::npos)
      << merge.err;
  EXPECT_EQ(merge.err.find("合并成功"), std::string::npos) << merge.err;
}

// Standard output opened onto one of the set's own pieces (without
// truncation) is refused before a byte is written.
TEST(CliStreams, StandardOutputOntoAPieceOfTheSetIsRefused) {
  TempDir dir;
  WriteFile(dir / "s", PatternBytes(3000, 2));
  ASSERT_EQ(RunCli({"split", "--quiet", dir / "s", "1KB"}).status, 0);
  const std::string before = ReadFile(dir / "s子文件/s.002");
  const CliResult r = RunShell("$CLI merge --quiet -o - s子文件/s.001 1<> s子文件/s.002", dir.path().string());
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("合并后的文件不能是这组子文件中的一个"), std::string::npos) << r.err;
  EXPECT_TRUE(ReadFile(dir / "s子文件/s.002") == before);
}

TEST(CliStreams, AStopWhileThePipeIsSilentEndsAtOnceAndLeavesNothing) {
  TempDir dir;
  TempDir fifoDir;
  ::mkfifo((fifoDir / "p").c_str(), 0600);
  // The shell holds the pipe open and says nothing after "abc": the split
  // waits in its read until SIGTERM comes (SIGINT is ignored in a script's
  // background job, and stays ignored).
  const CliResult r = RunShell(
      "$CLI split --quiet --name s - 1KB < " + ShellQuote(fifoDir / "p") + " & pid=$!; exec 3>" +
          ShellQuote(fifoDir / "p") + "; printf abc >&3; "
          "until [ -e s子文件 ]; do sleep 0.05; done; kill -TERM $pid; wait $pid; status=$?; exec 3>&-; exit $status",
      dir.path().string());
  EXPECT_EQ(r.status, 128 + SIGTERM) << r.err;
  EXPECT_EQ(r.err, "已停止，没有留下任何文件。\n");
  EXPECT_TRUE(ListFolder(dir.path().string()).empty());
}

// --quiet: nothing on either stream when the work succeeds; a failure
// still says what went wrong, and its outcome, on standard error.
struct QuietCase {
  std::string name;
  std::string shell;
  int status;
  std::string err;  // exactly, or (when it ends in "...") its start
};
void PrintTo(const QuietCase& c, std::ostream* os) { *os << c.name; }

class CliQuiet : public ::testing::TestWithParam<QuietCase> {};

TEST_P(CliQuiet, SaysNothingOnSuccessAndTellsAFailureOnStandardError) {
  const QuietCase& c = GetParam();
  TempDir dir;
  const std::string bytes = PatternBytes(5000, 3);
  WriteFile(dir / "s.bin", bytes);
  ASSERT_EQ(RunCli({"split", "--quiet", "-d", dir.path().string(), dir / "s.bin", "2KB"}).status, 0);
  fs::rename(dir / "s.bin子文件", dir / "set");
  fs::create_directory(dir / "bad");
  WriteFile(dir / "bad/s.bin.001", ReadFile(dir / "set/s.bin.001"));
  std::string second = ReadFile(dir / "set/s.bin.002");
  second[7] = static_cast<char>(second[7] ^ 1);
  WriteFile(dir / "bad/s.bin.002", second);
  WriteFile(dir / "bad/s.bin.003", ReadFile(dir / "set/s.bin.003"));
  WriteFile(dir / "bad/s.bin.sha256", ReadFile(dir / "set/s.bin.sha256"));
  const CliResult r = RunShell(c.shell, dir.path().string());
  EXPECT_EQ(r.status, c.status) << r.err;
  if (c.shell.find("-o -") != std::string::npos) EXPECT_TRUE(r.out == bytes) << "standard output is the data";
  else EXPECT_EQ(r.out, "");
  if (c.err.ends_with("...")) EXPECT_EQ(r.err.rfind(c.err.substr(0, c.err.size() - 3), 0), 0u) << r.err;
  else EXPECT_EQ(r.err, c.err);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, CliQuiet,
    ::testing::Values(
        QuietCase{"split_a_file", "$CLI split --quiet s.bin 1KB", 0, ""},
        QuietCase{"split_a_stream", "$CLI split --quiet --name t.bin - 1KB < s.bin", 0, ""},
        QuietCase{"merge", "$CLI merge --quiet -o joined set/s.bin.001", 0, ""},
        QuietCase{"merge_to_standard_output", "$CLI merge --quiet -o - set/s.bin.001", 0, ""},
        QuietCase{"merge_of_a_damaged_set", "$CLI merge --quiet -o joined bad/s.bin.001", 4,
                  "fendrill-cli: 子文件s.bin.002的内容与校验值不符：子文件已损坏，或混入了另一次分割的子文件。\n"
                  "合并未成功\n"},
        QuietCase{"refused_split", "$CLI split --quiet s.bin 0KB", 1, "fendrill-cli: 子文件大小不能为0\n"},
        QuietCase{"missing_file", "$CLI merge --quiet missing.001", 3, "fendrill-cli: ..."}),
    PrintedName());

// A standard stream closed by the caller (>&-, <&-): the program's own
// descriptors must not take its number. A stream that is to carry the data
// is refused; any other reads and writes nothing. Each call is killed after
// 20 s, so a hang fails instead of stopping the suite.
struct ClosedStreamCase {
  std::string name;
  std::string shell;
  int status;
  std::string err;
  std::vector<std::string> left;  // the folder's names afterwards
};
void PrintTo(const ClosedStreamCase& c, std::ostream* os) { *os << c.name; }

class CliClosedStream : public ::testing::TestWithParam<ClosedStreamCase> {};

TEST_P(CliClosedStream, NeitherHangsNorSendsDataAnywhereElse) {
  const ClosedStreamCase& c = GetParam();
  TempDir dir;
  MakeSet(dir, "a", {50, 5});
  WriteFile(dir / "a.duv", "a.txt");
  WriteFile(dir / "s.bin", PatternBytes(3000));
  const CliResult r = RunShell("timeout -s KILL 20 " + c.shell, dir.path().string());
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_EQ(r.err, c.err);
  EXPECT_EQ(ListFolder(dir.path().string()), c.left);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, CliClosedStream,
    ::testing::Values(
        ClosedStreamCase{"merge_to_a_closed_standard_output", "$CLI merge -o - a.001 >&-", 3,
                         "fendrill-cli: 标准输出: 没有打开 (程序启动时已关闭)\n",
                         {"a.001", "a.002", "a.duv", "s.bin"}},
        ClosedStreamCase{"split_from_a_closed_standard_input", "$CLI split --name n - 1KB <&-", 3,
                         "fendrill-cli: 标准输入: 没有打开 (程序启动时已关闭)\n",
                         {"a.001", "a.002", "a.duv", "s.bin"}},
        // The merge asks nothing; its answer reads from the closed input.
        ClosedStreamCase{"merge_with_standard_input_closed", "$CLI merge --quiet a.001 <&-", 0, "",
                         {"a.001", "a.002", "a.duv", "a.txt", "s.bin"}},
        ClosedStreamCase{"split_with_standard_error_closed", "$CLI split --quiet s.bin 1KB 2>&-", 0, "",
                         {"a.001", "a.002", "a.duv", "s.bin", "s.bin子文件"}},
        ClosedStreamCase{"info_with_standard_output_closed", "$CLI info a.001 >&-", 0, "",
                         {"a.001", "a.002", "a.duv", "s.bin"}}),
    PrintedName());

// A stop signal at a given moment, made exact by strace: it sends the
// signal as the program first opens `at` (strace matches the path as the
// program names it: a source in full, a piece by its name in the folder the
// program holds, so both are given). The first open
// of the source comes before a split has done anything else; the last
// piece's open is the last thing verify does before it waits for the hashes.
struct EarlyStopCase {
  std::string name;
  std::string call;
  std::string at;
  int signal;
};
void PrintTo(const EarlyStopCase& c, std::ostream* os) { *os << c.name; }

class CliStopAtAnyMoment : public ::testing::TestWithParam<EarlyStopCase> {};

TEST_P(CliStopAtAnyMoment, EndsWith128PlusTheSignalSayingNothingWasLeft) {
  const EarlyStopCase& c = GetParam();
  if (std::system("command -v strace >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  TempDir dir;
  WriteFile(dir / "s.bin", PatternBytes(300000, 4));
  WriteFile(dir / "v.bin", PatternBytes(300000, 6));
  ASSERT_EQ(RunCli({"split", "--quiet", dir / "v.bin", "64KB"}).status, 0);
  const auto before = ListFolder(dir.path().string());
  const auto setBefore = ListFolder(dir / "v.bin子文件");
  // LeakSanitizer cannot work under ptrace: in a sanitized build it stays off.
  const CliResult r = RunShell("ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 "
                               "timeout -s KILL 20 strace -qq -o /dev/null -P " + ShellQuote(dir / c.at) +
                                   " -P " + ShellQuote(fs::path(c.at).filename().string()) +
                                   " -e trace=openat,open -e inject=openat,open:signal=" + sigabbrev_np(c.signal) +
                                   ":when=1 $CLI " + c.call,
                               dir.path().string());
  EXPECT_EQ(r.status, 128 + c.signal) << r.out << r.err;
  EXPECT_NE(r.err.find("已停止，没有留下任何文件。\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("成功"), std::string::npos) << r.out;
  EXPECT_EQ(ListFolder(dir.path().string()), before);
  EXPECT_EQ(ListFolder(dir / "v.bin子文件"), setBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Moments, CliStopAtAnyMoment,
    ::testing::Values(EarlyStopCase{"split_sigterm_at_the_first_open", "split \"$PWD/s.bin\" 64KB", "s.bin", SIGTERM},
                      EarlyStopCase{"split_sigint_at_the_first_open", "split \"$PWD/s.bin\" 64KB", "s.bin", SIGINT},
                      EarlyStopCase{"verify_sigterm_while_hashing", "verify v.bin子文件/v.bin.001",
                                    "v.bin子文件/v.bin.005", SIGTERM},
                      EarlyStopCase{"verify_sighup_while_hashing", "verify v.bin子文件/v.bin.001",
                                    "v.bin子文件/v.bin.005", SIGHUP},
                      EarlyStopCase{"info_sigint_at_the_first_piece", "info v.bin子文件/v.bin.001",
                                    "v.bin子文件/v.bin.001", SIGINT}),
    PrintedName());

TEST(CliWriteErrors, AFullStandardOutputIsAFileErrorWithStatus3) {
  TempDir dir;
  MakeSet(dir, "a", {50, 5});
  WriteFile(dir / "s.bin", PatternBytes(3000));
  for (const std::string call : {"$CLI info a.001 > /dev/full", "$CLI --version > /dev/full",
                                 "$CLI split s.bin 1KB > /dev/full",
                                 "$CLI merge --quiet -o - a.001 > /dev/full"}) {
    SCOPED_TRACE(call);
    const CliResult r = RunShell(call, dir.path().string());
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("fendrill-cli: 标准输出: 磁盘空间不足\n"), std::string::npos) << r.err;
  }
}

bool HasLocale(const char* name) {
  const locale_t l = ::newlocale(LC_ALL_MASK, name, static_cast<locale_t>(0));
  if (l) ::freelocale(l);
  return l != static_cast<locale_t>(0);
}

TEST(CliLocale, AGb18030TerminalGetsGb18030Bytes) {
  if (!HasLocale("zh_CN.GB18030")) GTEST_SKIP() << "the zh_CN.GB18030 locale is not generated on this machine";
  TempDir dir;
  const CliResult r = RunShell("LC_ALL=zh_CN.GB18030 $CLI info missing.001; LC_ALL=zh_CN.GB18030 $CLI bogus",
                               dir.path().string());
  // 文件或目录不存在, 未知命令 and the hint, in GB18030.
  const std::string expected = "fendrill-cli: " + dir / "missing.001" +
                               ": \xCE\xC4\xBC\xFE\xBB\xF2\xC4\xBF\xC2\xBC\xB2\xBB\xB4\xE6\xD4\xDA\n"
                               "fendrill-cli: \xCE\xB4\xD6\xAA\xC3\xFC\xC1\xEE: bogus\n"
                               "\xD3\xC3 fendrill-cli --help \xB2\xE9\xBF\xB4\xD3\xC3\xB7\xA8\xA1\xA3\n";
  EXPECT_EQ(r.err, expected);
}

// A socket at `where`: opening it fails with ENXIO.
void MakeSocket(const std::string& where) {
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  ASSERT_LT(where.size(), sizeof addr.sun_path);
  std::strcpy(addr.sun_path, where.c_str());
  ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
  ::close(sock);
}

TEST(CliLocale, AReasonWithoutOurTextIsTheCLibrarysChineseOrOurGenericOneNeverEnglish) {
  TempDir dir;
  // A socket cannot be opened (ENXIO), a reason with no text of ours.
  ASSERT_NO_FATAL_FAILURE(MakeSocket(dir / "sock.001"));
  // Without a translation (the C locale) the
  // reason is our generic one with the errno's name; in zh_CN, the C
  // library's own Chinese text.
  const CliResult c = RunShell("LC_ALL=C $CLI info sock.001", dir.path().string());
  EXPECT_EQ(c.status, 3);
  EXPECT_EQ(c.err, "fendrill-cli: " + dir / "sock.001" + ": 系统错误 ENXIO (6)\n");
  if (!HasLocale("zh_CN.UTF-8")) GTEST_SKIP() << "the zh_CN.UTF-8 locale is not generated on this machine";
  const CliResult zh = RunShell("LC_ALL=zh_CN.UTF-8 $CLI info sock.001", dir.path().string());
  EXPECT_EQ(zh.status, 3);
  EXPECT_EQ(zh.err, "fendrill-cli: " + dir / "sock.001" + ": 没有那个设备或地址\n");
}

// A name in the terminal's own character set is shown as itself; what it
// holds that would drive the terminal is still escaped.
TEST(CliLocale, AGb18030NameOnAGb18030TerminalIsShownAsItself) {
  if (!HasLocale("zh_CN.GB18030")) GTEST_SKIP() << "the zh_CN.GB18030 locale is not generated on this machine";
  TempDir dir;
  struct Case {
    std::string gb18030;  // the name's bytes
    std::string shown;    // as the terminal shows it, in UTF-8
  } cases[] = {{"\xCE\xC4\xBC\xFE.001", "文件.001"}, {"\xCE\xC4\x1b[2J.001", "文\\x1B[2J.001"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    const CliResult r = RunShell("LC_ALL=zh_CN.GB18030 $CLI info " + ShellQuote(c.gb18030) +
                                     " 2>&1 | iconv -f GB18030 -t UTF-8 >&2",
                                 dir.path().string());
    EXPECT_EQ(r.err, "fendrill-cli: " + dir / c.shown + ": 文件或目录不存在\n");
  }
}

// The C library's reason under a GB18030 locale comes in GB18030: it reaches
// the terminal as the same text, not as escaped bytes.
TEST(CliLocale, TheCLibrarysReasonInAGb18030TerminalIsShownAsText) {
  if (!HasLocale("zh_CN.GB18030")) GTEST_SKIP() << "the zh_CN.GB18030 locale is not generated on this machine";
  TempDir dir;
  ASSERT_NO_FATAL_FAILURE(MakeSocket(dir / "sock.001"));
  const CliResult r = RunShell("LC_ALL=zh_CN.GB18030 $CLI info sock.001 2>&1 | iconv -f GB18030 -t UTF-8 >&2",
                               dir.path().string());
  EXPECT_EQ(r.err, "fendrill-cli: " + dir / "sock.001" + ": 没有那个设备或地址\n");
}

}  // namespace
}  // namespace fendrill::test
