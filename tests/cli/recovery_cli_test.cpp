// Sets that mend themselves, through the terminal program: split with
// recovery files, lose or damage pieces, and merge, repair or verify.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "piece_set.h"

namespace fendrill::test {
namespace {

namespace fs = std::filesystem;
using Result = CliResult;

// Runs the program with empty standard input. The working directory defaults to the root, so a
// test that doesn't pass its own cwd must give full paths.
Result Cli(const std::vector<std::string>& args, const std::string& cwd = "/") { return RunCli(args, "", cwd); }

// Every file of a folder with its bytes: what "left as it was" compares.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> files;
  // The map is keyed by name, so comparing two snapshots reports an added, removed or changed file
  // whatever order the folder is listed in.
  for (const auto& name : ListFolder(folder)) files[name] = ReadFile(folder + "/" + name);
  return files;
}

// Asks the shell for its lookup status, so the peer tests can skip where par2 is absent instead of
// failing.
bool HavePar2() { return std::system("command -v par2 >/dev/null 2>&1") == 0; }
// Returns the raw result of std::system, which is not a plain exit code on every platform, so
// callers only compare it with 0. The redirection is appended to the end, so in a "cd X && tool"
// chain it silences the tool and not the cd.
int Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// What happens to one piece before the set is joined again.
enum class Harm { Delete, Flip, Truncate, Grow };
// Pieces count from 1, as their names do: piece 4 of p.bin is p.bin.004. Delete and Grow ignore
// the last field.
struct Damage {
  std::uint64_t piece;
  Harm harm;
  std::uint64_t at = 0;  // Flip: the byte; Truncate: the new length
};

// Harms one piece file in place and leaves the checksum and recovery files alone, so these still
// describe the undamaged set.
void Apply(const std::string& folder, const std::string& title, const Damage& d) {
  const std::string path = folder + "/" + PieceName(title, d.piece);
  switch (d.harm) {
    case Harm::Delete: fs::remove(PathOf(path)); break;
    case Harm::Flip: {
      std::string bytes = ReadFile(path);
      // XOR with a nonzero mask changes the byte whatever its value was. The length stays the
      // same, so only the contents can give the damage away.
      bytes.at(d.at) = static_cast<char>(bytes[d.at] ^ 0x5A);
      WriteFile(path, bytes);
      break;
    }
    case Harm::Truncate: fs::resize_file(PathOf(path), d.at); break;
    // The original bytes stay intact in front: a 1000-byte piece becomes 1004 bytes long.
    case Harm::Grow: WriteFile(path, ReadFile(path) + "tail"); break;
  }
}

// One row of the table below. An empty rebuilt selects the refusal branch of the test, and the row
// must then fill in refusal, because searching for an empty text succeeds in any output.
struct RoundTrip {
  std::string name;
  std::string source;  // file name
  std::uint64_t size;
  std::string pieceSize;
  // Passed to --recovery as written: a count such as "2" or a share such as "5%".
  std::string recovery;
  // Must not be empty, since the test picks the piece it names on the command line from the first
  // entry alone. A row that deletes piece 1 has to list it first and leave piece 2 in place.
  std::vector<Damage> damage;
  // The pieces the merge says it rebuilt, or empty when it must refuse.
  std::string rebuilt;
  std::string refusal = {};  // the refusal's counts, when it refuses
};
// googletest finds this by argument-dependent lookup and prints the row's name instead of a dump
// of its bytes.
void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.name; }

class RecoveryRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// Splits, harms the pieces, asks verify for its forecast and then lets merge act on the same set.
// Verify and merge are both judged by the row's rebuilt field, so a forecast that disagrees with
// the merge fails the case.
TEST_P(RecoveryRoundTrip, MergeRebuildsWhatTheRecoveryCoversAndRefusesTheRest) {
  const RoundTrip& c = GetParam();
  TempDir dir;
  const std::string original = PatternBytes(c.size, 41);
  WriteFile(dir / c.source, original);
  const Result split = Cli({"split", "--quiet", "--recovery", c.recovery, dir / c.source, c.pieceSize});
  ASSERT_EQ(split.status, 0) << split.err;
  const std::string folder = dir / (c.source + "子文件");
  for (const Damage& d : c.damage) Apply(folder, c.source, d);
  // Taken after the damage but before verify, so the comparison in the refusal branch also catches
  // a verify that writes to the folder.
  const auto before = Snapshot(folder);
  // The damaged set is reported as such, and whether it can be mended.
  const Result verify = Cli({"verify", folder + "/" + PieceName(c.source, c.damage.front().piece == 1 ? 2 : 1)});
  EXPECT_NE(verify.status, 0);
  // Verify fails on a damaged set even when it can be mended; only the wording tells the two
  // apart.
  EXPECT_NE(verify.err.find(c.rebuilt.empty() ? "无法修复" : "可以用恢复文件修复"), std::string::npos) << verify.err;

  const std::string out = dir / "joined.bin";
  // Names a piece that is still there: with piece 1 harmed first it opens the set through .002,
  // otherwise through .001.
  const Result merge = Cli({"merge", "-o", out, folder + "/" + PieceName(c.source, c.damage.front().piece == 1 ? 2 : 1)});
  // A refusal must be complete: the counts are named, no output file appears and the damaged
  // pieces stay as they were, so nothing is half repaired.
  if (c.rebuilt.empty()) {
    EXPECT_EQ(merge.status, 1) << merge.err;
    EXPECT_NE(merge.err.find(c.refusal), std::string::npos) << merge.err;
    EXPECT_FALSE(fs::exists(PathOf(out)));
    EXPECT_EQ(Snapshot(folder), before);
    return;
  }
  ASSERT_EQ(merge.status, 0) << merge.err;
  // The text before the names and the comma after them pin the whole list, so a merge that reports
  // one piece more or fewer doesn't match.
  EXPECT_NE(merge.err.find("已用恢复文件修复子文件 " + c.rebuilt + "，"), std::string::npos) << merge.err;
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing up to 400'000 bytes of both
  // strings.
  EXPECT_TRUE(ReadFile(out) == original);
  // The set is whole again on disk, as sha256sum sees it (a Linux peer;
  // under Windows the verify below reads the same checksum file), with no
  // hidden part left behind.
#ifndef _WIN32
  EXPECT_EQ(Shell("cd " + ShellQuote(folder) + " && sha256sum -c --quiet " + ShellQuote(c.source + ".sha256")), 0);
#endif
  // Piece 1 can be named here in every case, even where it was deleted, because the merge has to
  // have put it back on disk.
  const Result verified = Cli({"verify", folder + "/" + c.source + ".001"});
  EXPECT_EQ(verified.status, 0) << verified.err;
  for (const auto& name : ListFolder(folder)) EXPECT_NE(name[0], '.') << name;
}

const std::string kP = "p.bin";
// 10'000 bytes at 1000B fill ten pieces. 9'501 bytes leave 501 for the tenth, so flipping offset
// 500 hits its last byte. 400'000 bytes at 40KB (40'960) give nine full pieces and one of 31'360.
// There 5% mends single bytes in five pieces but can't replace one whole piece, so the refusal
// counts 0 repairable.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecoveryRoundTrip,
    ::testing::Values(
        RoundTrip{"one_piece_lost", kP, 10'000, "1000B", "1", {{4, Harm::Delete}}, "p.bin.004"},
        RoundTrip{"two_lost_of_two", kP, 10'000, "1000B", "2", {{1, Harm::Delete}, {10, Harm::Delete}},
                  "p.bin.001、p.bin.010"},
        RoundTrip{"three_lost_of_two_refused", kP, 10'000, "1000B", "2",
                  {{2, Harm::Delete}, {5, Harm::Delete}, {7, Harm::Delete}}, "", "有 3 个子文件丢失或损坏，恢复文件只能修复其中 2 个"},
        // A lost piece beside one damaged in place, which its length does
        // not give away.
        RoundTrip{"lost_and_damaged_of_two", kP, 10'000, "1000B", "2", {{2, Harm::Delete}, {5, Harm::Flip, 3}},
                  "p.bin.002、p.bin.005"},
        RoundTrip{"lost_and_damaged_of_one_refused", kP, 10'000, "1000B", "1",
                  {{2, Harm::Delete}, {5, Harm::Flip, 3}}, "", "有 2 个子文件丢失或损坏，恢复文件只能修复其中 1 个"},
        RoundTrip{"a_byte_damaged_inside", kP, 10'000, "1000B", "1", {{6, Harm::Flip, 517}}, "p.bin.006"},
        RoundTrip{"cut_short", kP, 10'000, "1000B", "1", {{3, Harm::Truncate, 999}}, "p.bin.003"},
        RoundTrip{"grown", kP, 10'000, "1000B", "1", {{3, Harm::Grow}}, "p.bin.003"},
        RoundTrip{"last_piece_with_padding_damaged", kP, 9'501, "1000B", "1", {{10, Harm::Flip, 500}}, "p.bin.010"},
        RoundTrip{"last_piece_with_padding_lost", kP, 9'501, "1000B", "1", {{10, Harm::Delete}}, "p.bin.010"},
        // 3000 bytes in 1000-byte pieces end on an empty fourth piece, which
        // the recovery files leave out; the checksum file makes it again.
        RoundTrip{"empty_last_piece_lost", kP, 3'000, "1000B", "1", {{4, Harm::Delete}}, "p.bin.004"},
        RoundTrip{"empty_last_piece_and_another", kP, 3'000, "1000B", "1", {{4, Harm::Delete}, {2, Harm::Delete}},
                  "p.bin.002、p.bin.004"},
        RoundTrip{"cjk_and_spaces", "年度 报告 v2.doc", 7'000, "1KB", "1", {{3, Harm::Delete}},
                  "年度 报告 v2.doc.003"},
        // Small slices: a little damage in many pieces costs a little each.
        RoundTrip{"percent_scattered_damage", kP, 400'000, "40KB", "5%",
                  {{1, Harm::Flip, 10}, {3, Harm::Flip, 30'000}, {5, Harm::Flip, 7}, {8, Harm::Flip, 20'000},
                   {10, Harm::Flip, 3}},
                  "p.bin.001、p.bin.003、p.bin.005、p.bin.008、p.bin.010"},
        RoundTrip{"percent_too_little_for_a_whole_piece", kP, 400'000, "40KB", "5%", {{4, Harm::Delete}}, "",
                  "有 1 个子文件丢失或损坏，恢复文件只能修复其中 0 个"}),
    PrintedName());

TEST(CliRepair, RebuildsInPlaceWithoutJoiningAndSaysSoWhenNothingIsWrong) {
  TempDir dir;
  WriteFile(dir / "r.bin", PatternBytes(5000, 3));
  ASSERT_EQ(Cli({"split", "--quiet", "-r", "2", dir / "r.bin", "1000B"}).status, 0);
  const std::string folder = dir / "r.bin子文件";
  // Taken before the damage, unlike in the merge test: repair has to bring back every file of the
  // folder byte for byte, the recovery files included.
  const auto whole = Snapshot(folder);
  fs::remove(PathOf(folder + "/r.bin.002"));
  // With piece 2 gone and piece 5 altered, both recovery units made by "-r 2" are needed.
  Apply(folder, "r.bin", {5, Harm::Flip, 1});
  const Result repair = Cli({"repair", folder + "/r.bin.001"});
  EXPECT_EQ(repair.status, 0) << repair.err;
  EXPECT_EQ(repair.out, "已用恢复文件修复子文件 r.bin.002、r.bin.005，这组子文件已完整。\n");
  EXPECT_EQ(Snapshot(folder), whole);
  EXPECT_FALSE(fs::exists(PathOf(dir / "r.bin.joined")));
  // A second run on the mended set takes the path where nothing is wrong, which counts as success
  // and has its own message.
  const Result again = Cli({"repair", folder + "/r.bin.001"});
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out, "这组子文件完好，不需要修复。\n");
  EXPECT_EQ(Cli({"verify", folder + "/r.bin.001"}).status, 0);
}

TEST(CliRepair, RefusesWithoutRecoveryFilesOrWithTooFewAndWritesNothing) {
  TempDir dir;
  WriteFile(dir / "r.bin", PatternBytes(5000, 3));
  // Splits without -r, so the checksum file can show the loss but nothing can rebuild it.
  ASSERT_EQ(Cli({"split", "--quiet", dir / "r.bin", "1000B"}).status, 0);
  const std::string folder = dir / "r.bin子文件";
  fs::remove(PathOf(folder + "/r.bin.003"));
  auto before = Snapshot(folder);
  Result none = Cli({"repair", folder + "/r.bin.001"});
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("没有可用的恢复文件"), std::string::npos) << none.err;
  EXPECT_EQ(Snapshot(folder), before);

  // Splitting again into the same folder writes the missing piece anew and adds one recovery unit,
  // so the two removals below are the only losses.
  ASSERT_EQ(Cli({"split", "--quiet", "-r", "1", dir / "r.bin", "1000B"}).status, 0);
  fs::remove(PathOf(folder + "/r.bin.003"));
  fs::remove(PathOf(folder + "/r.bin.004"));
  // The second split changed the folder, so the first snapshot no longer serves.
  before = Snapshot(folder);
  Result few = Cli({"repair", folder + "/r.bin.001"});
  EXPECT_EQ(few.status, 1);
  EXPECT_NE(few.err.find("有 2 个子文件丢失或损坏，恢复文件只能修复其中 1 个"), std::string::npos) << few.err;
  EXPECT_EQ(Snapshot(folder), before);
}

// Recovery files that are not what they claim are passed over: a set whose
// only recovery files are of another set, or are garbage, is refused as one
// without any.
TEST(CliRepair, RecoveryFilesOfAnotherSetOrGarbageAreNotTrusted) {
  TempDir dir;
  WriteFile(dir / "r.bin", PatternBytes(5000, 3));
  // Same length but another pattern seed: both sets have the same piece layout and differ only in
  // content.
  WriteFile(dir / "other" , PatternBytes(5000, 4));
  ASSERT_EQ(Cli({"split", "--quiet", dir / "r.bin", "1000B"}).status, 0);
  ASSERT_EQ(Cli({"split", "--quiet", "-r", "1", dir / "other", "1000B"}).status, 0);
  const std::string folder = dir / "r.bin子文件";
  // The copies carry the names that belong to r.bin, so only what is inside them can show that
  // they are foreign.
  fs::copy_file(PathOf(dir / "other子文件/other.vol0+1.par2"), PathOf(folder + "/r.bin.vol0+1.par2"));
  fs::copy_file(PathOf(dir / "other子文件/other.par2"), PathOf(folder + "/r.bin.par2"));
  WriteFile(folder + "/r.bin.vol1+1.par2", "PAR2\0PKT" + PatternBytes(300, 9));
  // One lost piece is what a genuine "-r 1" could rebuild, so the refusal can't come from too much
  // damage.
  fs::remove(PathOf(folder + "/r.bin.002"));
  const auto before = Snapshot(folder);
  const Result r = Cli({"repair", folder + "/r.bin.001"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("没有可用的恢复文件"), std::string::npos) << r.err;
  EXPECT_EQ(Snapshot(folder), before);
}

TEST(CliSplitRecovery, AResplitReplacesOrRemovesTheOlderRecoveryFiles) {
  TempDir dir;
  WriteFile(dir / "s.bin", PatternBytes(5000, 3));
  const std::string folder = dir / "s.bin子文件";
  // Picks out the .par2 names in the order of the listing. The vector comparisons below depend on
  // that order.
  const auto recoveryFiles = [&] {
    std::vector<std::string> names;
    for (const auto& n : ListFolder(folder))
      if (n.size() > 5 && n.compare(n.size() - 5, 5, ".par2") == 0) names.push_back(n);
    return names;
  };
  ASSERT_EQ(Cli({"split", "--quiet", "-r", "3", dir / "s.bin", "1000B"}).status, 0);
  // In a volume name the first number is where its recovery blocks start and the second how many
  // it holds: vol0+1 and vol1+2 together make the 3 asked for.
  EXPECT_EQ(recoveryFiles(), (std::vector<std::string>{"s.bin.par2", "s.bin.vol0+1.par2", "s.bin.vol1+2.par2"}));
  ASSERT_EQ(Cli({"split", "--quiet", "-r", "1", dir / "s.bin", "1000B"}).status, 0);
  // Going from 3 to 1 must delete vol1+2, which would otherwise stay beside pieces it was not made
  // with.
  EXPECT_EQ(recoveryFiles(), (std::vector<std::string>{"s.bin.par2", "s.bin.vol0+1.par2"}));
  ASSERT_EQ(Cli({"split", "--quiet", dir / "s.bin", "1000B"}).status, 0);
  // Without -r the index file has to go as well, not just the volumes.
  EXPECT_EQ(recoveryFiles(), std::vector<std::string>{});
}

TEST(CliSplitRecovery, AmountsThatAreNoCountOrPercentAreUsageErrors) {
  TempDir dir;
  WriteFile(dir / "s.bin", PatternBytes(5000, 3));
  // Covers zero, a sign, a fraction, an empty value, trailing letters, a bare percent sign and
  // values past the upper ends, such as 101%.
  for (const std::string amount : {"0", "abc", "0%", "101%", "-1", "", "1.5", "%", "32769", "2x"}) {
    const Result r = Cli({"split", "--recovery", amount, dir / "s.bin", "1000B"});
    EXPECT_EQ(r.status, 2) << amount;
    EXPECT_NE(r.err.find("无法识别的恢复文件数量"), std::string::npos) << amount << ": " << r.err;
  }
  // All the amounts are turned down before the split makes its folder.
  EXPECT_FALSE(fs::exists(PathOf(dir / "s.bin子文件")));
  const Result help = Cli({"split", "--help"});
  EXPECT_NE(help.out.find("--recovery=N"), std::string::npos);
  EXPECT_NE(Cli({"--help"}).out.find("repair FIRST_PIECE"), std::string::npos);
  // rfind with position 0 can match only at the start, so this checks that the help begins with
  // the usage line.
  EXPECT_EQ(Cli({"repair", "--help"}).out.rfind("用法: fendrill-cli repair", 0), 0u);
}

TEST(CliSetFiles, RecoveryFilesAreListedAndNoMergeMayWriteOverOne) {
  TempDir dir;
  WriteFile(dir / "s.bin", PatternBytes(5000, 3));
  ASSERT_EQ(Cli({"split", "--quiet", "-r", "1", dir / "s.bin", "1000B"}).status, 0);
  const std::string folder = dir / "s.bin子文件";
  const Result info = Cli({"info", folder + "/s.bin.001"});
  EXPECT_NE(info.out.find("恢复文件\ts.bin.par2\n恢复文件\ts.bin.vol0+1.par2\n"), std::string::npos) << info.out;
  const auto before = Snapshot(folder);
  // Tries a volume and the index, both with --yes given: the refusal has to hold even then.
  for (const std::string& target : {folder + "/s.bin.vol0+1.par2", folder + "/s.bin.par2"}) {
    const Result r = Cli({"merge", "--yes", "-o", target, folder + "/s.bin.001"});
    EXPECT_EQ(r.status, 1) << target;
    EXPECT_NE(r.err.find("不能是这组子文件中的一个"), std::string::npos) << r.err;
  }
  // Under another name in another folder, by a hard link: the same file.
  fs::create_hard_link(PathOf(folder + "/s.bin.vol0+1.par2"), PathOf(dir / "elsewhere"));
  // The path shares nothing with the set's names, so only the identity of the file can reveal it.
  // Writing here would overwrite the recovery file through the link, which the snapshot below
  // would show.
  const Result linked = Cli({"merge", "--yes", "-o", dir / "elsewhere", folder + "/s.bin.001"});
  EXPECT_EQ(linked.status, 1);
  EXPECT_EQ(Snapshot(folder), before);
}

// par2 as the other side: it checks and mends what our split wrote, and we
// mend from what it wrote for the same pieces.
TEST(CliPar2Peer, Par2RepairsSetsOurSplitMade) {
  if (!HavePar2()) GTEST_SKIP() << "par2 is not installed";
  TempDir dir;
  const std::string original = PatternBytes(300'000, 5);
  WriteFile(dir / "数据 file.bin", original);
  // 300'000 bytes at 32KB (32'768) make nine full pieces and a tenth of 5'088. The two harmed
  // below use up both recovery units.
  ASSERT_EQ(Cli({"split", "--quiet", "-r", "2", dir / "数据 file.bin", "32KB"}).status, 0);
  const std::string folder = dir / "数据 file.bin子文件";
  const std::string index = ShellQuote(folder + "/数据 file.bin.par2");
  EXPECT_EQ(Shell("par2 verify -q " + index), 0);
  fs::remove(PathOf(folder + "/数据 file.bin.003"));
  Apply(folder, "数据 file.bin", {8, Harm::Flip, 100});
  // Makes sure par2 sees the damage, so that the successful repair after it means something.
  EXPECT_NE(Shell("par2 verify -q " + index), 0);
  EXPECT_EQ(Shell("cd " + ShellQuote(folder) + " && par2 repair -q " + index), 0);
  // par2 keeps the damaged originals under names with .1 or .bak added, and these are cleared
  // away. Piece names run from .001 to .010 here and so never contain ".1"; a set of 100 pieces or
  // more would lose real ones.
  for (const auto& name : ListFolder(folder))
    if (name.find(".1") != std::string::npos || name.find(".bak") != std::string::npos) fs::remove(PathOf(folder + "/" + name));
  EXPECT_EQ(Shell("cd " + ShellQuote(folder) + " && sha256sum -c --quiet " + ShellQuote("数据 file.bin.sha256")), 0);
  const Result merge = Cli({"merge", "-o", dir / "back", folder + "/数据 file.bin.001"});
  EXPECT_EQ(merge.status, 0) << merge.err;
  EXPECT_TRUE(ReadFile(dir / "back") == original);
}

TEST(CliPar2Peer, OurMergeRepairsFromRecoveryFilesPar2Created) {
  if (!HavePar2()) GTEST_SKIP() << "par2 is not installed";
  struct Case {
    std::string options;
    std::vector<Damage> damage;
  };
  // -n sets the number of recovery files and -r the redundancy in percent. 20% of 300'000 bytes is
  // more than one 32'768-byte piece, so a whole one may go. 10% is less than a piece, so that case
  // only flips a byte and cuts 2'768 bytes off another.
  for (const Case& c : {Case{"-n1 -r20", {{2, Harm::Delete}}}, Case{"-n3 -r10", {{5, Harm::Flip, 2000}, {9, Harm::Truncate, 30000}}}}) {
    TempDir dir;
    const std::string original = PatternBytes(300'000, 6);
    WriteFile(dir / "t.bin", original);
    ASSERT_EQ(Cli({"split", "--quiet", dir / "t.bin", "32KB"}).status, 0);
    const std::string folder = dir / "t.bin子文件";
    // Runs inside the folder so that the index records bare piece names. The pattern t.bin.0* is
    // left unquoted for the shell to expand, and it matches the pieces but not the checksum file.
    ASSERT_EQ(Shell("cd " + ShellQuote(folder) + " && par2 create -q " + c.options + " t.bin.par2 t.bin.0*"), 0) << c.options;
    for (const Damage& d : c.damage) Apply(folder, "t.bin", d);
    const Result merge = Cli({"merge", "-o", dir / "back", folder + "/t.bin.001"});
    EXPECT_EQ(merge.status, 0) << c.options << ": " << merge.err;
    // Shows that the pieces were mended from par2's files and that the merge did not simply
    // overlook the damage.
    EXPECT_NE(merge.err.find("已用恢复文件修复子文件"), std::string::npos) << merge.err;
    EXPECT_TRUE(ReadFile(dir / "back") == original) << c.options;
  }
}

}  // namespace
}  // namespace fendrill::test
