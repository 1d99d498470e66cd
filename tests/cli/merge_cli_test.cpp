/*
 * Runs fendrill-cli's info and merge commands from the outside and judges them by exit status,
 * exact output text and the bytes left on disk. Sets come from MakeSet, from the program's own
 * split, from GNU split or from a loop that writes pieces by hand, and a test's files live in
 * temporary folders of its own. Across the tests, status 0 is success, 1 a refusal, 2 a usage
 * error and 3 a path that cannot be opened or written. After a refusal the tests also look at the
 * folder, because a failed merge must leave no output behind.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "piece_set.h"
#include "cli_runner.h"

namespace fendrill::test {
namespace {

using Result = CliResult;
// For paths spliced into std::system command lines, where a space or shell character in the
// temporary path would break the command.
const auto Quote = ShellQuote;

// Runs fendrill-cli from `cwd` with no terminal on standard input.
Result Cli(const std::vector<std::string>& args, const std::string& cwd = "/") { return RunCli(args, "", cwd); }

TEST(CliInfo, PrintsOneTabSeparatedItemALine) {
  TempDir dir;
  MakeSet(dir, "a", {1024, 1024, 300}, 3);
  WriteFile(dir / "a.duv", "a.txt");
  Result r = Cli({"info", dir / "a.001"});
  EXPECT_EQ(r.status, 0);
  // 2348 is the sum of the piece lengths, 1024 + 1024 + 300.
  EXPECT_EQ(r.out, "第一个子文件\t" + dir / "a.001" + "\n共找到子文件\t3\n文件大小\t2348\n合并后文件名\ta.txt\n");
  EXPECT_EQ(r.err, "");
}

TEST(CliInfo, WithoutANameFileTheNameLineIsLeftOut) {
  TempDir dir;
  MakeSet(dir, "a", {10}, 3);
  // The piece is given relative to the working folder, yet the expected line holds its full path.
  Result r = Cli({"info", "a.001"}, dir.path().string());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "第一个子文件\t" + dir / "a.001" + "\n共找到子文件\t1\n文件大小\t10\n");
}

TEST(CliInfo, UnopenablePieceAndUsageErrors) {
  TempDir dir;
  Result missing = Cli({"info", dir / "x.001"});
  EXPECT_EQ(missing.status, 3);
  EXPECT_EQ(missing.out, "");
  // The path and the reason, as split reports a source it cannot open.
  EXPECT_EQ(missing.err, "fendrill-cli: " + dir / "x.001" + ": 文件或目录不存在\n");
  Result relative = Cli({"info", "missing.001"}, dir.path().string());
  EXPECT_EQ(relative.status, 3);
  EXPECT_EQ(relative.err, "fendrill-cli: " + dir / "missing.001" + ": 文件或目录不存在\n");

  // These runs start in /, where a.001 is not expected to exist: status 2 rather than 3 shows that
  // the arguments are judged before a piece is opened.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"info"}, {"info", "a.001", "b.001"}, {"info", "--bogus", "a.001"}}) {
    Result r = Cli(args);
    EXPECT_EQ(r.status, 2) << args.size();
    EXPECT_NE(r.err.find("用 fendrill-cli --help 查看用法。"), std::string::npos);
  }
  Result help = Cli({"info", "--help"});
  EXPECT_EQ(help.status, 0);
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(help.out.rfind("用法: fendrill-cli info", 0), 0u);
}

TEST(CliMerge, JoinsUnderTheProposedNameAndPrintsTheOutcomeAndRecord) {
  TempDir dir;
  const std::string joined = MakeSet(dir, "a", {1000, 1000, 10}, 3);
  WriteFile(dir / "a.duv", "\xB1\xA8\xB8\xE6.doc");  // 报告.doc as stored, in GBK
  Result r = Cli({"merge", dir / "a.001"});
  EXPECT_EQ(r.status, 0);
  // Compared inside EXPECT_TRUE, so a mismatch does not print the file's bytes. With no -o, the
  // result lands beside the pieces.
  EXPECT_TRUE(ReadFile(dir / "报告.doc") == joined);
  EXPECT_EQ(r.out.rfind("合并成功\n", 0), 0u) << r.out;
  // The record is matched from its first tab on; what stands before that is not checked.
  EXPECT_NE(r.out.find("\t合并a.001等文件\t生成文件" + dir / "报告.doc" + "\n"), std::string::npos);
  // The set has no checksum file: the result could not be checked.
  EXPECT_EQ(r.err, "这组子文件没有校验文件，合并结果未经核对。\n");
}

// Only a set without a checksum file is joined unchecked, and only then is
// the user told, after the outcome; --quiet keeps a success silent.
TEST(CliMerge, SaysAfterTheOutcomeWhenTheSetHadNoChecksumFileToCheckItBy) {
  const struct Case {
    const char* name;
    bool checksum;
    bool quiet;
    const char* err;
  } cases[] = {
      {"with a checksum file", true, false, ""},
      {"without one", false, false, "这组子文件没有校验文件，合并结果未经核对。\n"},
      {"without one, quiet", false, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string source = PatternBytes(5000, 3);
    WriteFile(dir / "f.bin", source);
    std::vector<std::string> split = {"split", "--quiet", dir / "f.bin", "1000"};
    // Options go in at index 1, right after the subcommand.
    if (!c.checksum) split.insert(split.begin() + 1, "--no-checksum");
    ASSERT_EQ(Cli(split).status, 0);
    std::vector<std::string> merge = {"merge", "-o", dir / "joined", dir / "f.bin子文件/f.bin.001"};
    if (c.quiet) merge.insert(merge.begin() + 1, "--quiet");
    const Result r = Cli(merge);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(ReadFile(dir / "joined") == source);
    EXPECT_EQ(r.err, c.err);
    // Holds both ways: quiet must print nothing, and a run without it must print something.
    EXPECT_EQ(r.out.empty(), c.quiet) << r.out;
  }
}

TEST(CliMerge, WithoutANameTheOutputIsThePieceTitle) {
  TempDir dir;
  const std::string joined = MakeSet(dir, "report.doc", {50, 5}, 3);
  Result r = Cli({"merge", "--quiet", dir / "report.doc.001"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ReadFile(dir / "report.doc"), joined);
}

// Two folders tell the working folder apart from the pieces' folder; the listing at the end shows
// that nothing was written beside the pieces.
TEST(CliMerge, RelativeNameIsTakenInTheCurrentDirectory) {
  TempDir dir;
  TempDir cwd;
  const std::string joined = MakeSet(dir, "a", {50, 5}, 3);
  Result r = Cli({"merge", "--quiet", "-o", "joined.bin", dir / "a.001"}, cwd.path().string());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(cwd / "joined.bin"), joined);
  EXPECT_EQ(ListFolder(dir.path().string()), (std::vector<std::string>{"a.001", "a.002"}));
}

TEST(CliMerge, ExistingOutputIsKeptWithoutATerminalAndReplacedWithYes) {
  TempDir dir;
  const std::string joined = MakeSet(dir, "a", {50, 5}, 3);
  // 500 bytes against a joined length of 55: an overwrite that failed to shorten the file would
  // leave an old tail and fail the last comparison.
  WriteFile(dir / "out", PatternBytes(500));

  Result declined = Cli({"merge", "--quiet", "-o", "out", dir / "a.001"}, dir.path().string());
  EXPECT_EQ(declined.status, 1);
  // The question reaches standard error even under --quiet, and without a terminal it counts as a
  // no.
  EXPECT_NE(declined.err.find("文件" + dir / "out" + "已存在，要覆盖吗"), std::string::npos) << declined.err;
  EXPECT_EQ(declined.out, "");
  EXPECT_EQ(ReadFile(dir / "out"), PatternBytes(500));

  Result replaced = Cli({"merge", "--quiet", "--yes", "-o", "out", dir / "a.001"}, dir.path().string());
  EXPECT_EQ(replaced.status, 0);
  EXPECT_EQ(ReadFile(dir / "out"), joined);
  EXPECT_EQ(ListFolder(dir.path().string()), (std::vector<std::string>{"a.001", "a.002", "out"}));
}

TEST(CliMerge, DamagedSetIsRefused) {
  TempDir dir;
  // Only the last piece may be shorter than the others, so the 40 bytes in the middle make a.002
  // the fault.
  MakeSet(dir, "a", {50, 40, 5}, 3);
  Result r = Cli({"merge", "--quiet", "-o", "out", dir / "a.001"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("子文件a.002的大小与这组子文件不符"), std::string::npos);
  EXPECT_FALSE(fs::exists(PathOf(dir / "out")));
}

// A set of thousands of pieces, more than a split of ours makes (another
// tool's), is checked piece by piece before anything is written: it joins to
// the bytes cat joins it to, and a piece missing or of another length
// anywhere in it is refused, naming it, with nothing written.
TEST(CliMerge, ASetOfThousandsOfPiecesJoinsAsCatJoinsItOrIsRefusedNamingTheFault) {
#if defined(_WIN32)
  GTEST_SKIP() << "cat runs on Linux only";
#endif
  constexpr std::uint64_t kPieces = 5000, kLength = 7;
  TempDir dir;
  fs::create_directory(PathOf(dir / "set"));
  // 34997 bytes: 4999 pieces of 7 and a last one of 4.
  const std::string source = PatternBytes(kPieces * kLength - 3, 13);
  std::string names;
  for (std::uint64_t k = 1; k <= kPieces; ++k) {
    WriteFile(dir / ("set/" + PieceName("a", k)), source.substr((k - 1) * kLength, kLength));
    names += PieceName("a", k) + "\n";
  }
  // The names are listed in number order because a shell pattern would sort a.1000 before a.101.
  // The list stays outside set/, as do the outputs.
  WriteFile(dir / "names", names);
  // xargs may start cat more than once, but the runs follow each other and share one redirected
  // output, so the order holds.
  const std::string cat = "cd " + Quote(dir / "set") + " && xargs -a " + Quote(dir / "names") + " cat > " +
                          Quote(dir / "by-cat");
  ASSERT_EQ(std::system(cat.c_str()), 0);
  ASSERT_TRUE(ReadFile(dir / "by-cat") == source);

  Result whole = Cli({"merge", "--quiet", "-o", dir / "joined", dir / "set/a.001"});
  EXPECT_EQ(whole.status, 0) << whole.err;
  EXPECT_TRUE(ReadFile(dir / "joined") == ReadFile(dir / "by-cat"));

  struct Fault {
    std::uint64_t piece;
    bool remove;  // else one byte longer
    std::string said;
  };
  // A missing a.002 must be reported as a gap although a.001 alone could pass for a complete set.
  for (const Fault& f : {Fault{4321, true, "这组子文件不完整：缺少子文件a.4321"},
                         Fault{2, true, "这组子文件不完整：缺少子文件a.002"},
                         Fault{4999, false, "子文件a.4999的大小与这组子文件不符"},
                         Fault{kPieces, false, "子文件a.5000的大小与这组子文件不符"}}) {
    SCOPED_TRACE(f.said);
    const std::string piece = dir / ("set/" + PieceName("a", f.piece));
    const std::string bytes = ReadFile(piece);
    // The last piece gets 7 extra bytes, 4 + 7 = 11, because a single one would make 5, still a
    // believable short ending. Other pieces grow from 7 to 8.
    if (f.remove) fs::remove(PathOf(piece));
    else WriteFile(piece, bytes + (f.piece == kPieces ? std::string(kLength, 'x') : "x"));
    Result r = Cli({"merge", "--quiet", "-o", dir / "refused", dir / "set/a.001"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(f.said), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(PathOf(dir / "refused")));
    // Restored before the next case, or the earlier fault could be the one reported.
    WriteFile(piece, bytes);
  }
}

TEST(CliMerge, FileErrorsAndUsageErrors) {
  TempDir dir;
  MakeSet(dir, "a", {50, 5}, 3);
  Result noFolder = Cli({"merge", "--quiet", "-o", dir / "no/such/out", dir / "a.001"});
  EXPECT_EQ(noFolder.status, 3);
  // A prefix match: the error must name the path at least as far as the missing folder, and the
  // reason after it is left open.
  EXPECT_EQ(noFolder.err.rfind("fendrill-cli: " + dir / "no/such", 0), 0u) << noFolder.err;
  EXPECT_EQ(ListFolder(dir.path().string()), (std::vector<std::string>{"a.001", "a.002"}));

  Result missing = Cli({"merge", dir / "b.001"});
  EXPECT_EQ(missing.status, 3);
  EXPECT_EQ(missing.err, "fendrill-cli: " + dir / "b.001" + ": 文件或目录不存在\n");

  for (const auto& args : std::vector<std::vector<std::string>>{
           {"merge"}, {"merge", "-o"}, {"merge", "--force", "a.001"}, {"merge", "a.001", "b.001"}}) {
    Result r = Cli(args);
    EXPECT_EQ(r.status, 2) << args.back();
    EXPECT_NE(r.err.find("用 fendrill-cli --help 查看用法。"), std::string::npos);
  }
}

// One source length and one piece size, spelled once for split -b and once for fendrill-cli.
struct PeerCase {
  std::uint64_t size;
  std::string pieceSize;  // as both tools take it
  std::string cliSize;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in PeerCase's namespace.
void PrintTo(const PeerCase& c, std::ostream* os) { *os << c.size << " bytes by " << c.cliSize; }

class CliPeers : public ::testing::TestWithParam<PeerCase> {};

TEST_P(CliPeers, SetsCutByEitherToolComeBackByteIdentical) {
#if defined(_WIN32)
  GTEST_SKIP() << "GNU split runs on Linux only; the Linux suite holds the program against it";
#endif
  TempDir dir;
  const std::string source = PatternBytes(GetParam().size, 11);
  fs::create_directory(PathOf(dir / "gnu"));
  WriteFile(dir / "gnu/file.bin", source);
  WriteFile(dir / "file.bin", source);

  // Numeric suffixes of three digits counted from 1 give file.bin.001 onwards, the naming merge
  // expects; GNU split's default would be letters.
  const std::string cut = "cd " + Quote(dir / "gnu") + " && split -b " + GetParam().pieceSize +
                          " -a 3 --numeric-suffixes=1 file.bin file.bin.";
  ASSERT_EQ(std::system(cut.c_str()), 0);
  Result gnu = Cli({"merge", "--quiet", "-o", dir / "gnu/joined", dir / "gnu/file.bin.001"});
  EXPECT_EQ(gnu.status, 0) << gnu.err;
  EXPECT_TRUE(ReadFile(dir / "gnu/joined") == source);

  Result split = Cli({"split", "--quiet", dir / "file.bin", GetParam().cliSize});
  ASSERT_EQ(split.status, 0) << split.err;
  // Without -o the result goes into the pieces folder, so the comparison below reads a new file
  // and not the source left in place.
  Result ours = Cli({"merge", "--quiet", dir / "file.bin子文件/file.bin.001"});
  EXPECT_EQ(ours.status, 0) << ours.err;
  EXPECT_TRUE(ReadFile(dir / "file.bin子文件/file.bin") == source);
}

// 3 << 20 is exactly three pieces of 1048576, so GNU split leaves no short last piece. 100000 by
// 4096 gives 24 full pieces and 1696 bytes; 777 by 100 gives 7 and 77 bytes.
INSTANTIATE_TEST_SUITE_P(Sizes, CliPeers,
                         ::testing::Values(PeerCase{3 << 20, "1048576", "1MB"},  // exact multiple
                                           PeerCase{100000, "4096", "4KB"},
                                           PeerCase{777, "100", "100B"}), PrintedName());

}  // namespace
}  // namespace fendrill::test
