// The recovery files against the par2 command-line tool, both ways: it
// accepts and repairs from ours, and we repair from the sets it creates.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "par2_folder.h"
#include "test_support.h"

namespace fendrill::test {
namespace {

namespace fs = std::filesystem;

// Numbered pieces are generated into a temporary folder and also kept in memory; one side writes
// the recovery files, some pieces are then deleted or altered, and the other side repairs. The
// outcome is judged by the tool's exit codes, by the engine's diagnosis and by comparing the files
// with the bytes in memory. Shell commands run inside the folder, so they name files without a
// path. The guard macro returns from the test body when the tool is absent, so it has to come
// before the other steps.
#define REQUIRE_PAR2() \
  if (!HavePar2()) GTEST_SKIP() << "par2 is not installed (Debian package par2; ./build.sh test installs it)"

// Single quotes make the shell take spaces and CJK names literally. A quote inside the name closes
// the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// With && a failed cd gives a failing status and the command does not run in some other folder.
std::string InDir(const TempDir& dir, const std::string& command) {
  return "cd " + Quoted(dir.path().string()) + " && " + command;
}

// Entry k of both lists is the same piece. The bytes stay as generated, so they serve as the
// original after the file on disk is damaged.
struct Pieces {
  std::vector<std::string> names;
  std::vector<std::string> bytes;
};

// Index 8 gives .009 and index 9 gives .010; from index 99 on the number would have four digits.
// The seed differs per piece, so a repair that put one piece's bytes under another's name would
// show.
Pieces MakePieces(const TempDir& dir, const std::string& title, const std::vector<std::uint64_t>& lengths) {
  Pieces p;
  for (std::size_t k = 0; k < lengths.size(); ++k) {
    p.names.push_back(title + "." + std::string(k < 9 ? "00" : "0") + std::to_string(k + 1));
    p.bytes.push_back(PatternBytes(lengths[k], static_cast<std::uint32_t>(500 + k)));
    WriteFile(dir / p.names.back(), p.bytes.back());
  }
  return p;
}

struct OursCase {
  std::string label;
  std::string title;
  std::vector<std::uint64_t> lengths;
  std::uint32_t recovery;  // one slice per piece; 0: 10 %
};
// googletest finds this by argument-dependent lookup and prints the label rather than a dump of
// the struct's bytes.
void PrintTo(const OursCase& c, std::ostream* os) { *os << c.label; }

class Par2PeerReadsOurs : public ::testing::TestWithParam<OursCase> {};

TEST_P(Par2PeerReadsOurs, VerifiesThenRepairsWhatWeWrote) {
  REQUIRE_PAR2();
  const OursCase& c = GetParam();
  TempDir dir;
  Pieces p = MakePieces(dir, c.title, c.lengths);
  std::vector<par2::ProtectedFile> files;
  for (std::size_t k = 0; k < p.names.size(); ++k) files.push_back({p.names[k], c.lengths[k]});
  par2::RecoveryLayout layout = c.recovery ? par2::OneSlicePerPiece(files, c.recovery) : par2::PercentLayout(files, 10);
  std::vector<std::string> written = WriteRecovery(dir.path().string(), c.title, p.names, layout);
  const std::string index = Quoted(written.front());
  // Checked before the damage, so that a failure further down cannot come from a set that was
  // already unreadable.
  EXPECT_EQ(RunQuietly(InDir(dir, "par2 verify " + index)), 0) << "par2 verify rejects a whole set";

  // As many pieces lost as there are recovery slices (one slice each), or a
  // few bytes damaged in three pieces for 10 %.
  std::vector<std::size_t> hit;
  if (c.recovery) {
    // Takes every second piece, wrapping round: two recovery slices over five pieces lose 0 and 2.
    // Indexes repeat once recovery exceeds half of an even piece count, which would lose fewer
    // pieces than intended.
    for (std::size_t k = 0; k < c.recovery; ++k) hit.push_back(k * 2 % p.names.size());
    for (std::size_t k : hit) fs::remove(PathOf(dir / p.names[k]));
  } else {
    // The percent branch uses fixed indexes, so its case needs at least four pieces with content.
    hit = {0, 2, 3};
    for (std::size_t k : hit) {
      std::string b = p.bytes[k];
      // One flipped bit in the middle leaves the length as it was, so only the checksums can tell.
      b[b.size() / 2] ^= 1;
      WriteFile(dir / p.names[k], b);
    }
  }
  // Without this a repair that had nothing to do would also exit with 0 and prove nothing.
  EXPECT_NE(RunQuietly(InDir(dir, "par2 verify " + index)), 0) << "par2 verify accepts a damaged set";
  ASSERT_EQ(RunQuietly(InDir(dir, "par2 repair " + index)), 0) << "par2 repair failed on our files";
  // The tool's own success report is not relied on: the pieces must equal the bytes generated at
  // the start.
  for (std::size_t k : hit) EXPECT_EQ(ReadFile(dir / p.names[k]), p.bytes[k]) << p.names[k];
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Par2PeerReadsOurs,
    ::testing::Values(OursCase{"one slice per piece, two lost", "data.bin", {65536, 65536, 65536, 65536, 1234}, 2},
                      OursCase{"CJK and spaces, short and empty last pieces", "季度 报告.doc",
                               {50001, 50001, 50001, 3, 0}, 1},
                      OursCase{"ten percent in small slices", "big.iso",
                               {300000, 300000, 300000, 300000, 300000, 77777}, 0}),
    PrintedName{});

struct TheirsCase {
  std::string label;
  std::string options;  // par2 create's
  std::vector<std::uint64_t> lengths;
  std::vector<std::size_t> deleted;
  // A piece must not be in both lists: flipping writes the file anew from memory and would bring a
  // deleted one back, and the expected rebuilt count is the sum of both sizes.
  std::vector<std::pair<std::size_t, std::uint64_t>> flipped;  // piece, byte
};
void PrintTo(const TheirsCase& c, std::ostream* os) { *os << c.label; }

class Par2RepairsPeers : public ::testing::TestWithParam<TheirsCase> {};

TEST_P(Par2RepairsPeers, RebuildsFromSetsParCreateMade) {
  REQUIRE_PAR2();
  const TheirsCase& c = GetParam();
  TempDir dir;
  Pieces p = MakePieces(dir, "测试 set.bin", c.lengths);
  std::string names;
  // Each name brings its own leading space, so the list can be appended directly to the set's
  // name.
  for (const auto& n : p.names) names += " " + Quoted(n);
  ASSERT_EQ(RunQuietly(InDir(dir, "par2 create -q " + c.options + " 'peer set.par2'" + names)), 0);
  // An index alone carries no recovery slices, so there must be at least one volume beside it.
  ASSERT_GT(RecoveryFilesIn(dir.path().string()).size(), 1u);

  for (std::size_t k : c.deleted) fs::remove(PathOf(dir / p.names[k]));
  for (auto [k, at] : c.flipped) {
    std::string b = p.bytes[k];
    b[at] ^= 0x80;
    WriteFile(dir / p.names[k], b);
  }
  RepairRun run = RepairFolder(dir.path().string());
  ASSERT_TRUE(run.set.usable);
  // Holds because these cases have no empty pieces; an empty one would not be listed in the
  // recovery set.
  EXPECT_EQ(run.set.files.size(), p.names.size());
  ASSERT_TRUE(run.error.empty()) << run.error;
  EXPECT_EQ(run.rebuilt.size(), c.deleted.size() + c.flipped.size());
  for (std::size_t k = 0; k < p.names.size(); ++k) EXPECT_EQ(ReadFile(dir / p.names[k]), p.bytes[k]) << p.names[k];
  // Checks the result against the tool's own checksums too, so the engine is not the only judge of
  // its repair.
  EXPECT_EQ(RunQuietly(InDir(dir, "par2 verify 'peer set.par2'")), 0) << "par2 finds our repair wrong";
}

// With 4096-byte blocks a 40000-byte piece takes 10, so losing pieces 1 and 4 and byte 12345 of
// piece 2 costs 10 + 1 + 1 = 12 of 60. With 65536-byte blocks each piece is one block, and three
// hit pieces use up all three recovery blocks.
INSTANTIATE_TEST_SUITE_P(
    Cases, Par2RepairsPeers,
    ::testing::Values(
        TheirsCase{"ten percent, one piece lost", "-r10", {200000, 200000, 200000, 200000, 200000, 200000, 200000, 200000, 200000, 200000, 123}, {3}, {}},
        TheirsCase{"small blocks, two lost, one damaged", "-s4096 -c60", {40000, 40000, 40000, 40000, 999}, {1, 4}, {{2, 12345}}},
        TheirsCase{"blocks larger than the pieces", "-s65536 -c3", {40000, 40000, 40000, 40000, 999}, {0, 2}, {{3, 0}}},
        TheirsCase{"uniform volumes", "-u -n4 -b20 -c8", {30000, 30000, 30000, 30001}, {1}, {{2, 29999}}}),
    PrintedName{});

TEST(Par2RepairsPeers, RefusesWhenParCreateLeftTooFew) {
  REQUIRE_PAR2();
  TempDir dir;
  Pieces p = MakePieces(dir, "few", {40000, 40000, 40000, 40000});
  // The block size equals the piece length, so each piece is exactly one slice and the single
  // recovery slice can replace one piece. Two are then removed.
  ASSERT_EQ(RunQuietly(InDir(dir, "par2 create -q -s40000 -c1 few.par2 few.001 few.002 few.003 few.004")), 0);
  fs::remove(PathOf(dir / p.names[0]));
  fs::remove(PathOf(dir / p.names[3]));
  // Taken after the removals, so the refused repair is compared with the damaged folder.
  const std::vector<std::string> before = ListFolder(dir.path().string());
  RepairRun run = RepairFolder(dir.path().string());
  EXPECT_EQ(run.diagnosis.lostSlices.size(), 2u);
  EXPECT_EQ(run.diagnosis.recoverySlices, 1u);
  EXPECT_FALSE(run.error.empty());
  EXPECT_EQ(ListFolder(dir.path().string()), before);
}

// Slices 0 and 2 of a file have the constants 2^1 and 2^4, so recovery
// slices of exponents 0 and 21845 (65535 / 3) give two equal equations for
// them: another recovery slice must be taken instead, and with none the
// repair is refused with nothing written.
TEST(Par2RepairsPeers, PassesOverRecoverySlicesThatCannotSeparateTheLost) {
  REQUIRE_PAR2();
  for (bool third : {true, false}) {
    TempDir dir;
    const std::string bytes = PatternBytes(12000, 77);
    WriteFile(dir / "file.bin", bytes);
    // The runs share the file and the slice size, and PAR2 derives the set id from these, so their
    // volumes count as one set although the names differ.
    ASSERT_EQ(RunQuietly(InDir(dir, "par2 create -q -s4000 -f0 -c1 alpha.par2 file.bin")), 0);
    ASSERT_EQ(RunQuietly(InDir(dir, "par2 create -q -s4000 -f21845 -c1 beta.par2 file.bin")), 0);
    if (third) {
      // Exponent 1 gives the two lost slices the factors 2 and 16, where exponent 0 gives 1 and 1.
      // These equations are independent, so the pair can be solved.
      ASSERT_EQ(RunQuietly(InDir(dir, "par2 create -q -s4000 -f1 -c1 gamma.par2 file.bin")), 0);
    }
    std::string damaged = bytes;
    // Slices are 4000 bytes, so byte 10 lies in slice 0 and byte 8100 in slice 2, while slice 1
    // stays good.
    damaged[10] ^= 1;
    damaged[8100] ^= 1;
    WriteFile(dir / "file.bin", damaged);
    const std::vector<std::string> before = ListFolder(dir.path().string());
    RepairRun run = RepairFolder(dir.path().string());
    ASSERT_TRUE(run.set.usable);
    EXPECT_EQ(run.diagnosis.lostSlices, (std::vector<std::uint32_t>{0, 2}));
    if (third) {
      ASSERT_TRUE(run.error.empty()) << run.error;
      EXPECT_EQ(ReadFile(dir / "file.bin"), bytes);
    } else {
      // Repairable() compares counts only: two lost, two at hand. That the equations depend on
      // each other comes out during the repair, as an error.
      EXPECT_TRUE(run.diagnosis.Repairable());  // enough in number ...
      EXPECT_FALSE(run.error.empty());          // ... but not apart
      EXPECT_EQ(ListFolder(dir.path().string()), before);
      EXPECT_EQ(ReadFile(dir / "file.bin"), damaged);
    }
  }
}

}  // namespace
}  // namespace fendrill::test
