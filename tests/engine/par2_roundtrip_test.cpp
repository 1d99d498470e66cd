// Recovery files written for a set of pieces rebuild lost and damaged pieces
// byte for byte, and refuse, writing nothing, when too much is lost.
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "par2_folder.h"
#include "par2/packets.h"
#include "test_support.h"

namespace fendrill::test {
namespace {

namespace fs = std::filesystem;

// Each parameterised case writes pieces and their recovery files into a temporary folder, damages
// it, lets the engine diagnose and repair, and compares the result with the original bytes. Other
// tests drive the writer, verifier and repairer directly to check memory budgets, feeding from
// threads, stop requests, refusals and which files get read. A folder listing taken just before an
// operation is the reference for showing that a refusal or a stop left nothing behind. Output goes
// through an object whose Commit comes last, after Finish or Repair has succeeded.
struct Damage {
  enum Kind { Delete, Flip, Truncate, Grow } kind;
  std::size_t piece;     // index into the case's pieces
  std::uint64_t at = 0;  // Flip: the byte; Truncate: the new length; Grow: bytes added
};

// names and lengths run in parallel, and the damage is applied in list order. At least one damaged
// piece must have had content, since the test expects the set not to be whole.
struct RoundTrip {
  std::string label;
  std::vector<std::string> names;
  std::vector<std::uint64_t> lengths;
  std::uint32_t recovery;  // one slice per piece; 0: 10 % in small slices
  std::vector<Damage> damage;
  bool repairable;
};

void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.label; }

// The buffer holds the dot, up to six digits and the terminator; a longer number would be cut off
// by snprintf, not overflow.
std::vector<std::string> Numbered(const std::string& title, std::size_t count) {
  std::vector<std::string> names;
  for (std::size_t k = 1; k <= count; ++k) {
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, ".%03zu", k);
    names.push_back(title + suffix);
  }
  return names;
}

// Changes one file on disk behind the engine's back. For Flip the offset must lie inside the file:
// past the end the read fails, the stream stays in a failed state and nothing is written.
void Apply(const std::string& dir, const std::string& name, const Damage& d) {
  const std::string path = dir + "/" + name;
  switch (d.kind) {
    case Damage::Delete:
      fs::remove(PathOf(path));
      break;
    case Damage::Flip: {
      std::fstream f(PathOf(path), std::ios::in | std::ios::out | std::ios::binary);
      f.seekg(static_cast<std::streamoff>(d.at));
      char c = 0;
      f.get(c);
      // Reading moved the shared file position on by one, so it is set back to overwrite the same
      // byte. A file stream also needs a seek between reading and writing.
      f.seekp(static_cast<std::streamoff>(d.at));
      // XOR with a non-zero value changes the byte whatever it was.
      f.put(static_cast<char>(c ^ 0x5a));
      break;
    }
    case Damage::Truncate:
      // A length of 0 leaves an empty file, which is a different case from a missing one.
      fs::resize_file(PathOf(path), d.at);
      break;
    case Damage::Grow: {
      std::ofstream f(PathOf(path), std::ios::binary | std::ios::app);
      f << std::string(static_cast<std::size_t>(d.at), 'x');
      break;
    }
  }
}

class Par2RoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(Par2RoundTrip, RebuildsWhatIsLostOrRefusesWritingNothing) {
  const RoundTrip& c = GetParam();
  TempDir dir;
  std::vector<std::string> original;
  for (std::size_t k = 0; k < c.names.size(); ++k) {
    original.push_back(PatternBytes(c.lengths[k], static_cast<std::uint32_t>(100 + k)));
    WriteFile(dir / c.names[k], original.back());
  }
  // Cuts the number off at the last dot: a.bin.001 gives a.bin, the base the index name is checked
  // against.
  const std::string base = c.names[0].substr(0, c.names[0].rfind('.'));
  std::vector<par2::ProtectedFile> files;
  for (std::size_t k = 0; k < c.names.size(); ++k) files.push_back({c.names[k], c.lengths[k]});
  par2::RecoveryLayout layout =
      c.recovery ? par2::OneSlicePerPiece(files, c.recovery) : par2::PercentLayout(files, 10);
  std::vector<std::string> written = WriteRecovery(dir.path().string(), base, c.names, layout);
  ASSERT_EQ(written.front(), base + ".par2");

  for (const auto& d : c.damage) Apply(dir.path().string(), c.names[d.piece], d);
  // Taken after the damage and before the repair, so that a refusal can be checked against it.
  const std::vector<std::string> before = ListFolder(dir.path().string());

  RepairRun run = RepairFolder(dir.path().string());
  ASSERT_TRUE(run.set.usable);
  EXPECT_FALSE(run.diagnosis.Whole());
  // Names of the pieces the engine should report, each once. Empty pieces are left out because the
  // recovery set does not list them: deleting an empty piece and a full one counts as one damaged
  // file.
  std::set<std::string> hit;
  for (const auto& d : c.damage)
    if (c.lengths[d.piece] > 0) hit.insert(c.names[d.piece]);
  EXPECT_EQ(run.diagnosis.DamagedFiles(), hit.size());
  if (!c.repairable) {
    EXPECT_FALSE(run.diagnosis.Repairable());
    // Some pieces may still be within reach when the whole is not. With one slice per piece the
    // number is exact: three lost with two recovery slices leaves two rebuildable.
    EXPECT_LT(run.diagnosis.RebuildableFiles(), hit.size());
    if (c.recovery) {
      EXPECT_EQ(run.diagnosis.RebuildableFiles(), c.recovery);
    }
    EXPECT_FALSE(run.error.empty());
    // A repair is all or nothing: even the pieces that could be rebuilt are not, and the folder
    // stays as it was.
    EXPECT_TRUE(run.rebuilt.empty());
    EXPECT_EQ(ListFolder(dir.path().string()), before) << "a refused repair wrote something";
    return;
  }
  ASSERT_TRUE(run.error.empty()) << run.error;
  EXPECT_EQ(run.diagnosis.RebuildableFiles(), hit.size());
  // Compared as sets, so the order in which pieces are rebuilt does not matter.
  EXPECT_EQ(std::set<std::string>(run.rebuilt.begin(), run.rebuilt.end()), hit);
  for (std::size_t k = 0; k < c.names.size(); ++k) {
    // An empty piece is not in the recovery set: the set's other records
    // (its checksum file) make it again.
    if (c.lengths[k] == 0) {
      // The repair cannot bring a deleted empty piece back, so the test checks that it is absent
      // from the set and does not read the file.
      for (const auto& f : run.set.files) EXPECT_NE(f.name, c.names[k]);
      continue;
    }
    EXPECT_EQ(ReadFile(dir / c.names[k]), original[k]) << c.names[k] << " is not as it was";
  }
  // The set is whole again.
  EXPECT_TRUE(RepairFolder(dir.path().string()).diagnosis.Whole());
}

// The last piece is shorter, as when a file is split at a fixed size. The case offsets build on
// these lengths: 39999 is the last byte of a full piece, 12344 that of the short one.
const std::vector<std::uint64_t> kFour{40000, 40000, 40000, 12345};
const std::vector<std::uint64_t> kSix{30000, 30000, 30000, 30000, 30000, 777};

// In the ten percent cases four flipped bytes cost one small slice each, but a deleted piece of
// 262144 bytes is about 23 % of the 1148575 in total, more than the recovery data covers. A grown
// piece still has its original bytes in front, yet its length is wrong, so it counts as damaged
// and is rebuilt.
INSTANTIATE_TEST_SUITE_P(
    Cases, Par2RoundTrip,
    ::testing::Values(
        RoundTrip{"one deleted of one", Numbered("a.bin", 4), kFour, 1, {{Damage::Delete, 1}}, true},
        RoundTrip{"the first deleted", Numbered("a.bin", 4), kFour, 1, {{Damage::Delete, 0}}, true},
        RoundTrip{"three deleted of three", Numbered("a.bin", 6), kSix, 3,
                  {{Damage::Delete, 0}, {Damage::Delete, 2}, {Damage::Delete, 4}}, true},
        RoundTrip{"three deleted of two refused", Numbered("a.bin", 6), kSix, 2,
                  {{Damage::Delete, 0}, {Damage::Delete, 2}, {Damage::Delete, 4}}, false},
        RoundTrip{"two damaged of one refused", Numbered("a.bin", 4), kFour, 1,
                  {{Damage::Flip, 0, 5}, {Damage::Flip, 2, 39999}}, false},
        RoundTrip{"a byte flipped inside a piece", Numbered("a.bin", 4), kFour, 1, {{Damage::Flip, 2, 20001}}, true},
        RoundTrip{"a truncated piece", Numbered("a.bin", 4), kFour, 1, {{Damage::Truncate, 1, 1000}}, true},
        RoundTrip{"a piece grown at its end", Numbered("a.bin", 4), kFour, 1, {{Damage::Grow, 1, 13}}, true},
        RoundTrip{"the short last piece deleted", Numbered("a.bin", 4), kFour, 1, {{Damage::Delete, 3}}, true},
        RoundTrip{"the last piece's last byte", Numbered("a.bin", 4), kFour, 1, {{Damage::Flip, 3, 12344}}, true},
        RoundTrip{"an odd last piece", Numbered("a.bin", 3), {4097, 4097, 1}, 1, {{Damage::Delete, 2}}, true},
        RoundTrip{"an empty last piece, deleted with another", Numbered("a.bin", 4), {5000, 5000, 5000, 0}, 1,
                  {{Damage::Delete, 3}, {Damage::Delete, 1}}, true},
        RoundTrip{"one deleted, one damaged", Numbered("a.bin", 6), kSix, 2,
                  {{Damage::Delete, 5}, {Damage::Flip, 1, 0}}, true},
        RoundTrip{"CJK names with spaces", Numbered("年度 报告 final.doc", 4), kFour, 2,
                  {{Damage::Delete, 1}, {Damage::Truncate, 3, 0}}, true},
        RoundTrip{"ten percent mends scattered damage", Numbered("a.bin", 5), {262144, 262144, 262144, 262144, 99999},
                  0, {{Damage::Flip, 0, 7}, {Damage::Flip, 1, 100000}, {Damage::Flip, 3, 262143}, {Damage::Flip, 4, 99998}},
                  true},
        RoundTrip{"ten percent does not mend a lost piece", Numbered("a.bin", 5),
                  {262144, 262144, 262144, 262144, 99999}, 0, {{Damage::Delete, 2}}, false}),
    PrintedName{});

// The same recovery files whether they are computed in one pass or in
// column ranges under a small memory budget, and whether the bytes are fed
// or read by the writer.
struct Budget {
  std::string label;
  std::vector<std::uint64_t> lengths;
  // Bytes for all recovery slices together. The test asks for three, hence the factor 3 in the
  // cases, which leaves one column range per slice.
  std::uint64_t writerBudget;
  // A lower bound, not the exact number. Ranges of 1363148 bytes cover a slice of 3250000 in three
  // steps, which is the first pass and two extra.
  std::size_t leastExtraPasses;
  // Goes to the repair alone; it is separate from the writer's budget because a repair holds
  // different data.
  std::uint64_t repairBudget;
};
void PrintTo(const Budget& b, std::ostream* os) { *os << b.label; }

class Par2Budget : public ::testing::TestWithParam<Budget> {};

// Three folders get the same pieces: one is written with default options and is the reference, one
// under the small budget, one by feeding. The case needs at least four pieces, since 1 and 3 are
// removed at the end.
TEST_P(Par2Budget, SmallMemoryAndFeedingWriteTheSameFiles) {
  const Budget& c = GetParam();
  const std::vector<std::string> names = Numbered("m.bin", c.lengths.size());
  const std::vector<std::uint64_t>& lengths = c.lengths;
  TempDir one, chunked, fed;
  for (const TempDir* d : {&one, &chunked, &fed})
    for (std::size_t k = 0; k < names.size(); ++k)
      WriteFile(*d / names[k], PatternBytes(lengths[k], static_cast<std::uint32_t>(k + 1)));
  std::vector<par2::ProtectedFile> files;
  for (std::size_t k = 0; k < names.size(); ++k) files.push_back({names[k], lengths[k]});
  const par2::RecoveryLayout layout = par2::OneSlicePerPiece(files, 3);

  std::vector<std::string> out = WriteRecovery(one.path().string(), "m", names, layout);
  par2::WriterOptions small;
  small.memoryBudget = c.writerBudget;
  {
    FolderInput input(chunked.path().string(), names);
    par2::Par2Writer writer("m", files, layout, input, small);
    // Known as soon as the writer is constructed. It proves that the budget really forced column
    // ranges; otherwise the comparison below would only repeat the plain run.
    EXPECT_GE(writer.ExtraPasses(), c.leastExtraPasses);
    FolderOutput output(chunked.path().string());
    writer.Finish(output);
    output.Commit();
  }
  {
    FolderInput input(fed.path().string(), names);
    par2::Par2Writer writer("m", files, layout, input);
    // Under the default budget a single pass is enough, so what is fed once can supply everything.
    EXPECT_EQ(writer.ExtraPasses(), 0u);
    // Odd-sized pieces of the stream, as a reader's buffer hands them over.
    for (std::size_t k = 0; k < names.size(); ++k) {
      std::string bytes = ReadFile(fed / names[k]);
      // Steps of 7777 do not line up with slices or blocks, and the last one is shorter: 300000
      // bytes make 38 full steps and one of 4474.
      for (std::size_t at = 0; at < bytes.size(); at += 7777)
        writer.Feed(k, std::span<const char>(bytes.data() + at, std::min<std::size_t>(7777, bytes.size() - at)));
    }
    FolderOutput output(fed.path().string());
    writer.Finish(output);
    output.Commit();
  }
  ASSERT_EQ(out.size(), 3u);  // the index, vol0+1 and vol1+2
  for (const auto& n : out) {
    EXPECT_EQ(ReadFile(chunked / n), ReadFile(one / n)) << n;
    EXPECT_EQ(ReadFile(fed / n), ReadFile(one / n)) << n;
  }
  // And a repair under a small budget rebuilds as well.
  fs::remove(PathOf(chunked / names[1]));
  // Two of the three recovery slices are needed for the two lost pieces, so the repair has to
  // solve for both together.
  fs::remove(PathOf(chunked / names[3]));
  par2::RepairOptions tight;
  tight.memoryBudget = c.repairBudget;
  RepairRun run = RepairFolder(chunked.path().string(), tight);
  ASSERT_TRUE(run.error.empty()) << run.error;
  // The first folder was never damaged, so its pieces are the originals.
  EXPECT_EQ(ReadFile(chunked / names[1]), ReadFile(one / names[1]));
  EXPECT_EQ(ReadFile(chunked / names[3]), ReadFile(one / names[3]));
}

// Column ranges narrower than the writer's 1 MiB blocks, and wider ones that
// end inside a block.
INSTANTIATE_TEST_SUITE_P(
    Cases, Par2Budget,
    ::testing::Values(Budget{"small pieces, a few KiB", {300000, 300000, 300000, 300000, 4321}, 3 * 4096, 10, 4096},
                      Budget{"pieces over a block, ranges of 1.3 MiB", {3250000, 3250000, 3250000, 3250000, 4321},
                             3 * 1363148, 2, 4 * 1363148}),
    PrintedName{});

TEST(Par2Writer, NamesTheIndexAndVolumesThatDouble) {
  TempDir dir;
  std::vector<std::string> names = Numbered("v.bin", 10);
  // The same seed gives all ten pieces the same bytes, so they differ in name only.
  for (const auto& n : names) WriteFile(dir / n, PatternBytes(1000, 3));
  std::vector<std::string> out = WriteRecovery(dir.path().string(), "v.bin", names, 10);
  // Each name holds the first exponent and the count. Volumes take 1, 2 and 4 slices and the last
  // takes the 3 left of 10, each starting where the previous one ended: 0, 1, 3, 7.
  EXPECT_EQ(out, (std::vector<std::string>{"v.bin.par2", "v.bin.vol00+01.par2", "v.bin.vol01+02.par2",
                                           "v.bin.vol03+04.par2", "v.bin.vol07+03.par2"}));
  for (const auto& n : out) EXPECT_TRUE(fs::exists(PathOf(dir / n))) << n;
  // Any one volume with the pieces is a whole set: the index is not needed.
  fs::remove(PathOf(dir / "v.bin.par2"));
  fs::remove(PathOf(dir / "v.bin.vol01+02.par2"));
  fs::remove(PathOf(dir / "v.bin.vol03+04.par2"));
  fs::remove(PathOf(dir / "v.bin.vol07+03.par2"));
  // The volume that remains has one recovery slice, which is just enough for one lost piece.
  fs::remove(PathOf(dir / names[6]));
  RepairRun run = RepairFolder(dir.path().string());
  ASSERT_TRUE(run.error.empty()) << run.error;
  EXPECT_EQ(run.rebuilt, std::vector<std::string>{names[6]});
}

// Checks the layout arithmetic alone, with nothing written to disk. The cases range from one file
// of 1000 bytes to two of 1 GiB, and include 5000 small files that take at least one slice each.
TEST(Par2Writer, PercentLayoutKeepsSlicesWithinTheFormat) {
  struct Case {
    std::vector<std::uint64_t> lengths;
    unsigned percent;
  };
  for (const Case& c : {Case{{100u << 20, 100u << 20, 7u << 20}, 10}, Case{{1000}, 5},
                        Case{std::vector<std::uint64_t>(5000, 4096), 10}, Case{{1u << 30, 1u << 30}, 100}}) {
    std::vector<par2::ProtectedFile> files;
    // Equal names do no harm here because only the layout is computed; a writer given the same
    // list would refuse it.
    for (auto l : c.lengths) files.push_back({"f", l});
    par2::RecoveryLayout l = par2::PercentLayout(files, c.percent);
    // PAR2 requires a slice size that is a multiple of four.
    EXPECT_EQ(l.sliceSize % 4, 0u);
    std::uint64_t slices = 0, total = 0;
    for (auto len : c.lengths) {
      // Rounded up per file, since a slice never spans two files: a file one byte over a slice
      // takes two.
      slices += (len + l.sliceSize - 1) / l.sliceSize;
      total += len;
    }
    EXPECT_LE(slices, par2::kMostInputSlices);
    // Even a share smaller than one slice has to yield a recovery slice, as 5 % of 1000 bytes
    // does.
    EXPECT_GE(l.recoverySlices, 1u);
    // About the asked share of the data, never less.
    EXPECT_GE(l.recoverySlices * l.sliceSize * 100, total * c.percent);
  }
  // More pieces than any set has slices: one slice per piece, which the
  // writer then refuses.
  std::vector<par2::ProtectedFile> many(40000, par2::ProtectedFile{"f", 5000});
  par2::RecoveryLayout l = par2::PercentLayout(many, 10);
  // A slice at least as long as the file means no file needs a second one, so the count stays at
  // 40000, the lowest possible and still above the limit.
  EXPECT_GE(l.sliceSize, 5000u);
}

}  // namespace
}  // namespace fendrill::test

namespace fendrill::test {
namespace {

// What cannot make a recovery set is refused before anything is written.
TEST(Par2Writer, RefusesWhatMakesNoSet) {
  struct Case {
    std::string label;
    std::vector<std::pair<std::string, std::uint64_t>> real;  // written to disk
    std::vector<par2::ProtectedFile> claimed;                 // as told to the writer
    // Passed on as it stands, without a layout helper that would choose a valid value.
    std::uint64_t sliceSize;
  };
  // The two short files fail at different points. PAR2 also hashes the first 16 KiB of a file: 100
  // bytes claimed as 200 run out within that head, while 30000 claimed as 40000 get past it and
  // run out later. The last case is 32769 slices of 4 bytes, one above the limit.
  const std::vector<Case> cases{
      {"no files", {}, {}, 4096},
      {"only empty files", {{"e1", 0}, {"e2", 0}}, {{"e1", 0}, {"e2", 0}}, 4096},
      {"one name twice", {{"a", 100}}, {{"a", 100}, {"a", 100}}, 4096},
      {"a name with a folder", {{"a", 100}}, {{"../a", 100}}, 4096},
      {"a slice size not a multiple of 4", {{"a", 100}}, {{"a", 100}}, 4098},
      {"a file shorter than its head", {{"a", 100}}, {{"a", 200}}, 4096},
      {"a file shorter than announced", {{"a", 30000}}, {{"a", 40000}}, 4096},
      {"more input slices than the format has", {{"a", 32769 * 4}}, {{"a", 32769 * 4}}, 4},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::vector<std::string> names;
    for (const auto& [n, len] : c.real) WriteFile(dir / n, PatternBytes(len, 3));
    // The reader gets the claimed names, so it agrees with the writer's file list even where the
    // disk does not.
    for (const auto& f : c.claimed) names.push_back(f.name);
    const std::vector<std::string> before = ListFolder(dir.path().string());
    // Built outside the try block: an exception from here would fail the test and not pass as a
    // refusal.
    FolderInput input(dir.path().string(), names);
    // Construction, writing and commit are all inside, because the cases may be refused at
    // different stages. An exception of another type is not caught and fails the test.
    try {
      par2::Par2Writer writer("set", c.claimed, {c.sliceSize, 1}, input);
      FolderOutput output(dir.path().string());
      writer.Finish(output);
      output.Commit();
      // Reached only if nothing was thrown. The failure is not fatal, so the remaining cases still
      // run.
      ADD_FAILURE() << c.label << ": accepted";
    } catch (const par2::Par2Error&) {
    }
    EXPECT_EQ(ListFolder(dir.path().string()), before) << c.label << ": something was left behind";
  }
}

// Files fed from several threads at once, as a checksum pass hashes pieces
// side by side, give the files a single reader gives.
TEST(Par2Writer, FilesFedFromSeveralThreadsAtOnce) {
  TempDir a, b;
  std::vector<std::string> names;
  std::vector<par2::ProtectedFile> files;
  for (std::size_t k = 0; k < 12; ++k) {
    names.push_back("t.bin." + std::to_string(100 + k));
    // Eleven files of 3 MiB and a short last one, so the threads do not all have the same amount
    // to feed.
    std::uint64_t len = k == 11 ? 77777 : 3u << 20;
    files.push_back({names.back(), len});
    for (const TempDir* d : {&a, &b}) WriteFile(*d / names.back(), PatternBytes(len, static_cast<std::uint32_t>(k)));
  }
  const par2::RecoveryLayout layout = par2::PercentLayout(files, 20);
  ASSERT_GT(layout.recoverySlices, 16u);  // more than one group of locks
  par2::WriterOptions one;
  // The reference set is computed on one thread, so its result cannot depend on scheduling.
  one.threads = 1;
  std::vector<std::string> out = WriteRecovery(a.path().string(), "t", names, layout, one);
  {
    FolderInput input(b.path().string(), names);
    par2::Par2Writer writer("t", files, layout, input);
    std::vector<std::thread> feeders;
    for (std::size_t t = 0; t < 4; ++t)
      feeders.emplace_back([&, t] {
        // Thread t takes files t, t + 4 and t + 8, so no file is shared between threads and the
        // bytes of each one arrive in order.
        for (std::size_t k = t; k < names.size(); k += 4) {
          std::string bytes = ReadFile(b / names[k]);
          for (std::size_t at = 0; at < bytes.size(); at += 100003)
            writer.Feed(k, std::span<const char>(bytes.data() + at, std::min<std::size_t>(100003, bytes.size() - at)));
        }
      });
    // Finish needs all the bytes, and the threads hold references to the writer and the names, so
    // they must have ended first.
    for (auto& f : feeders) f.join();
    FolderOutput output(b.path().string());
    writer.Finish(output);
    output.Commit();
  }
  for (const auto& n : out) EXPECT_EQ(ReadFile(b / n), ReadFile(a / n)) << n;
}

// A stop request ends writing and repairing with OperationStopped; the
// caller then removes what was begun.
TEST(Par2Writer, StopsWhenAsked) {
  TempDir dir;
  std::vector<std::string> names{"s.001", "s.002", "s.003"};
  std::vector<par2::ProtectedFile> files;
  for (const auto& n : names) {
    WriteFile(dir / n, PatternBytes(3u << 20, 4));
    files.push_back({n, 3u << 20});
  }
  StopSignal stop;
  // Requested before any work starts, so the outcome does not depend on timing.
  stop.Request();
  const std::vector<std::string> before = ListFolder(dir.path().string());
  {
    par2::WriterOptions options;
    options.stop = &stop;
    FolderInput input(dir.path().string(), names);
    par2::Par2Writer writer("s", files, par2::OneSlicePerPiece(files, 1), input, options);
    FolderOutput output(dir.path().string());
    // Only Finish may throw here; an exception from the constructor would fail the test. The
    // output is then destroyed without a commit, and the folder must be as before.
    EXPECT_THROW(writer.Finish(output), OperationStopped);
  }
  EXPECT_EQ(ListFolder(dir.path().string()), before);

  // This call is not given the signal, so it completes although the request is still set.
  WriteRecovery(dir.path().string(), "s", names, 1);
  // Gives the repair something to rebuild, so that it has work to be stopped in.
  fs::remove(PathOf(dir / names[1]));
  const std::vector<std::string> damaged = ListFolder(dir.path().string());
  par2::RepairOptions options;
  // The same signal serves again: it was never reset.
  options.stop = &stop;
  EXPECT_THROW(RepairFolder(dir.path().string(), options), OperationStopped);
  EXPECT_EQ(ListFolder(dir.path().string()), damaged);
}

}  // namespace
}  // namespace fendrill::test

namespace fendrill::test {
namespace {

// Counts the bytes read of each file.
class CountingInput : public FolderInput {
 public:
  using FolderInput::FolderInput;
  // Counts the bytes asked for, not those returned, so even a read that meets the end of the file
  // shows up. The lock covers the base call as well, which makes concurrent reads take turns.
  std::size_t ReadAt(std::size_t file, std::uint64_t offset, std::span<char> out) override {
    std::lock_guard lock(mutex_);
    reads[file] += out.size();
    return FolderInput::ReadAt(file, offset, out);
  }
  // Keyed by the index in the list of names given to the constructor. A file that was never read
  // has no entry, and looking it up with [] gives 0.
  std::map<std::size_t, std::uint64_t> reads;

 private:
  std::mutex mutex_;
};

// Pieces a merge has already proven whole against the checksum file are not
// read again to find what is lost; one whose length is wrong is.
TEST(Par2Verify, PiecesProvenWholeAreNotReadAgain) {
  TempDir dir;
  std::vector<std::string> names{"w.001", "w.002", "w.003", "w.004"};
  std::vector<std::string> bytes;
  for (const auto& n : names) {
    bytes.push_back(PatternBytes(50000, static_cast<std::uint32_t>(bytes.size() + 60)));
    WriteFile(dir / n, bytes.back());
  }
  WriteRecovery(dir.path().string(), "w", names, 2);
  fs::remove(PathOf(dir / "w.002"));
  // The original bytes are all there with four more behind them, so only the length shows that the
  // piece is not whole.
  WriteFile(dir / "w.004", bytes[3] + "tail");
  std::vector<std::string> rec = RecoveryFilesIn(dir.path().string());
  FolderInput recovery(dir.path().string(), rec);
  par2::RecoverySet set = par2::ReadRecoverySet(recovery, rec.size());
  ASSERT_TRUE(set.usable);
  std::vector<std::string> order;
  // The set may list the files in another order than they were written, so names and indexes below
  // follow the set.
  for (const auto& f : set.files) order.push_back(f.name);
  // Held in an optional so that the files can be closed before the end of the test. It is built in
  // place because the mutex makes the class neither copyable nor movable.
  std::optional<CountingInput> files(std::in_place, dir.path().string(), order);
  // Claims all four as proven, even the missing and the lengthened one, to show that the claim
  // does not override what the disk says.
  std::vector<bool> proven(order.size(), true);
  par2::Diagnosis d = par2::Verify(set, *files, {}, &proven);
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (order[i] == "w.001" || order[i] == "w.003") {
      EXPECT_EQ(files->reads[i], 0u) << order[i];
      EXPECT_EQ(d.files[i].condition, par2::FileCondition::Intact);
    } else if (order[i] == "w.004") {
      EXPECT_GT(files->reads[i], 0u);
      EXPECT_EQ(d.files[i].condition, par2::FileCondition::Damaged);
    } else {
      EXPECT_EQ(d.files[i].condition, par2::FileCondition::Missing);
    }
  }
  FolderOutput output(dir.path().string());
  std::vector<std::size_t> rebuilt = par2::Repair(set, d, *files, recovery, output);
  // The missing and the lengthened piece, each one slice, use up both recovery slices.
  EXPECT_EQ(rebuilt.size(), 2u);
  // The pieces are closed first: Windows keeps a removed file's name while
  // it is open.
  files.reset();
  // The rebuilt bytes are already in the output, so the damaged file can go before the commit puts
  // the new one under its name.
  fs::remove(PathOf(dir / "w.004"));
  output.Commit();
  EXPECT_EQ(ReadFile(dir / "w.002"), bytes[1]);
  EXPECT_EQ(ReadFile(dir / "w.004"), bytes[3]);
}

}  // namespace
}  // namespace fendrill::test
