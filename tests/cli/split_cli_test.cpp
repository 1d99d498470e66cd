/*
 * Runs the split command of the terminal program and judges it by exit status, both output streams
 * and the files left on disk. Each test writes its input into a temporary folder of its own, runs
 * the program and looks for the set in a folder named after the input. The statuses form a
 * contract that scripts can rely on: 0 for success, 1 for a request the splitter refuses, 2 for a
 * usage error and 3 for a file error.
 */
#include <gtest/gtest.h>

#include <regex>

#include "cli_runner.h"
#include "engine_texts.h"

namespace fendrill {
namespace {

using test::PathOf;
using test::ListFolder;
using test::PatternBytes;
using test::ReadFile;
using test::RunCli;
using test::WriteFile;

// googletest builds a new fixture object for each test, so no test sees the files of another.
class SplitCliTest : public ::testing::Test {
 protected:
  test::TempDir dir;
};

TEST_F(SplitCliTest, ASuccessfulSplitPrintsTheOutcomeAndTheRecordLine) {
  // 2500 bytes at 1000B give pieces of 1000, 1000 and 500.
  const std::string bytes = PatternBytes(2500);
  WriteFile(dir / "data.bin", bytes);
  auto r = RunCli({"split", "--batch", dir / "data.bin", "1000B"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Standard error is not a terminal here: no progress bar.
  EXPECT_EQ(r.err, "");
  // The matches point into r.out, so r has to stay alive and unchanged while m is read.
  std::smatch m;
  // regex_match must cover the whole output, so an extra line fails. The time is checked for its
  // form only, since its value changes with each run.
  const std::regex line("分割成功\n(\\d{4}年\\d\\d月\\d\\d日\\d\\d:\\d\\d:\\d\\d)\t(.*)\n");
  ASSERT_TRUE(std::regex_match(r.out, m, line)) << r.out;
  // Compared as plain text, because a path may hold characters that mean something in a regular
  // expression.
  EXPECT_EQ(m[2].str(), "分割" + (dir / "data.bin") + "\t生成子文件3个");
  // The list is exact: any further file in the folder, such as a leftover temporary one, fails
  // here.
  EXPECT_EQ(ListFolder(dir / "data.bin子文件"),
            (std::vector<std::string>{"data.bin.001", "data.bin.002", "data.bin.003", "data.bin.bat",
                                      "data.bin.duv", "data.bin.sha256"}));
  EXPECT_EQ(ReadFile(dir / "data.bin子文件/data.bin.001") + ReadFile(dir / "data.bin子文件/data.bin.002") +
                ReadFile(dir / "data.bin子文件/data.bin.003"),
            bytes);
}

TEST_F(SplitCliTest, SizesTakeTheirUnitInAnySpelling) {
  struct Case {
    const char* size;
    std::uint64_t pieceBytes;
  } cases[] = {{"1000", 1000},  {"1KB", 1024},     {"1kb", 1024},     {"1K", 1024},  {"1000B", 1000},
               {"1000b", 1000}, {"700BYTE", 700}, {"1MB", 1 << 20}, {"1m", 1 << 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    // Big enough for a megabyte piece, small enough for fewer than 1000.
    const std::uint64_t size = c.pieceBytes * 3 + 10;
    // Clears the set of the previous spelling, so the sizes measured below can only come from this
    // run.
    std::filesystem::remove_all(PathOf(dir / "s.bin子文件"));
    WriteFile(dir / "s.bin", PatternBytes(size));
    auto r = RunCli({"split", dir / "s.bin", c.size});
    ASSERT_EQ(r.status, 0) << r.err;
    // With 1KB the source is 3 * 1024 + 10 = 3082 bytes: three full pieces and a fourth of 10. A
    // unit read wrongly changes these sizes.
    EXPECT_EQ(std::filesystem::file_size(PathOf(dir / "s.bin子文件/s.bin.001")), c.pieceBytes);
    EXPECT_EQ(std::filesystem::file_size(PathOf(dir / "s.bin子文件/s.bin.004")), 10u);
    EXPECT_NE(r.out.find("生成子文件4个"), std::string::npos) << r.out;
  }
}

TEST_F(SplitCliTest, ExitStatusesTellRefusalsUsageAndFileErrorsApart) {
  WriteFile(dir / "ten.bin", PatternBytes(10));
  // At 1999 bytes a piece, 2'000'000 bytes need 1001 pieces, one more than 1000 full ones can
  // hold.
  WriteFile(dir / "big.bin", PatternBytes(2000000));
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string errContains;
  } cases[] = {
      {{"split", dir / "ten.bin", "0"}, 1, std::string(texts::kSplitSizeZero)},
      {{"split", dir / "ten.bin", "3000000000B"}, 2, "子文件大小超出上限"},
      {{"split", dir / "ten.bin", "1KB"}, 1, std::string(texts::kSplitPieceLarger)},
      {{"split", dir / "big.bin", "1999B"}, 1, std::string(texts::kSplitTooManyPieces)},
      {{"split", dir / "ten.bin"}, 2, "参数不足"},
      {{"split", dir / "ten.bin", "12XB"}, 2, "12XB"},
      {{"split", "--frobnicate", dir / "ten.bin", "1B"}, 2, "--frobnicate"},
      {{"split", dir / "ten.bin", "1B", "extra"}, 2, "参数太多"},
      {{"shred", dir / "ten.bin"}, 2, "shred"},
      {{}, 2, "缺少命令"},
      {{"split", dir / "missing.bin", "1B"}, 3, dir / "missing.bin"},
      {{"split", dir.path().string(), "1B"}, 3, dir.path().string()},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    auto r = RunCli(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.errContains), std::string::npos) << r.err;
    // Errors go to standard error alone, so a script reading standard output gets nothing.
    EXPECT_EQ(r.out, "");
  }
  // None of the failures may leave an output folder behind.
  EXPECT_FALSE(std::filesystem::exists(PathOf(dir / "ten.bin子文件")));
  EXPECT_FALSE(std::filesystem::exists(PathOf(dir / "big.bin子文件")));
}

TEST_F(SplitCliTest, AFileInTheWayIsTheFileLayersErrorWithPathAndReason) {
  WriteFile(dir / "a.bin", PatternBytes(3000));
  // A plain file takes the name that the set's folder needs. The size itself is valid for 3000
  // bytes, so this is the only obstacle.
  WriteFile(dir / "a.bin子文件", "not a folder");
  auto r = RunCli({"split", dir / "a.bin", "1KB"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, "fendrill-cli: " + dir / "a.bin子文件" + ": 已存在同名文件\n");
}

TEST_F(SplitCliTest, HelpExplainsTheCommands) {
  auto top = RunCli({"--help"});
  EXPECT_EQ(top.status, 0);
  EXPECT_NE(top.out.find("split"), std::string::npos);
  auto split = RunCli({"split", "--help"});
  EXPECT_EQ(split.status, 0);
  for (const char* word : {"--batch", "--quiet", "KB", "MB", "BYTE", "FILE.001"})
    EXPECT_NE(split.out.find(word), std::string::npos) << word;
}

#if defined(_WIN32)
// On Windows a backslash separates folders too: a stream's title with one
// would put the set somewhere else.
TEST_F(SplitCliTest, AStreamTitleWithABackslashIsRefusedAsAUsageError) {
  // The C++ escape stands for a single backslash. The program runs inside the temporary folder, so
  // a set made by mistake under x would show up in the listing below.
  auto r = RunCli({"split", "--name=x\\y", "-", "1KB"}, "data", dir.path().string());
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("x\\y"), std::string::npos) << r.err;
  EXPECT_TRUE(ListFolder(dir.path().string()).empty());
}
#endif

}  // namespace
}  // namespace fendrill
