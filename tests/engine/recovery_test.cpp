// Recovery files as the engine writes and uses them: a split that writes
// them, a merge that mends a set before joining it (asking first when told
// to), a repair that mends without joining, and stops and full disks that
// leave the set as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "merge.h"
#include "piece_set.h"
#include "recovery.h"
#include "set_writer.h"
#include "split.h"
#include "paths.h"
#include "test_support.h"
#include "watched_files.h"

namespace fendrill::test {
namespace {

namespace fs = std::filesystem;

// Maps each file name in the folder to its full bytes, so comparing two snapshots catches a
// changed byte, a missing file and an extra one alike.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& name : ListFolder(folder)) files[name] = ReadFile(folder + "/" + name);
  return files;
}

// The real file system, but files made under names `hit` accepts have each
// positioned write passed to `onWrite` first, which may raise.
class WriteWatchingFiles : public FixedClockFiles {
 public:
  std::function<bool(const std::string&)> hit = [](const std::string&) { return false; };
  std::function<void(std::uint64_t offset, std::size_t size)> onWrite;

  // Matches on the last part of the path alone, so a test need not know the folder. The wrapper
  // keeps a reference to this object, which therefore has to outlive the files it hands out.
  std::unique_ptr<OpenFile> Created(std::unique_ptr<OpenFile> real, const std::string& shown) override {
    if (!hit(BaseName(shown))) return real;
    return std::make_unique<Watched>(std::move(real), *this);
  }

 private:
  class Watched : public ForwardingFile {
   public:
    Watched(std::unique_ptr<OpenFile> f, WriteWatchingFiles& owner) : ForwardingFile(std::move(f)), owner_(owner) {}
    void WriteAt(std::uint64_t offset, std::span<const char> b) override {
      // Called before the bytes are passed on: if it throws, as the full-disk cases do, this write
      // never reaches the real file. If it only requests a stop, the write still goes through and
      // the engine has to notice the request itself.
      if (owner_.onWrite) owner_.onWrite(offset, b.size());
      inner().WriteAt(offset, b);
    }

   private:
    WriteWatchingFiles& owner_;
  };
};

// Shared steps for the tests below: Split makes a set with recovery files, the test damages it,
// and Merge runs discovery and joining in one go. The folder, the recorded messages and the stop
// signal are new for each test but carry over between calls within one.
class Recovery : public ::testing::Test {
 protected:
  // Splits `size` pattern bytes of "s.bin" into pieces of `piece` bytes with
  // `recovery`; returns the pieces folder.
  std::string Split(std::uint64_t size, std::uint64_t piece, RecoveryRequest recovery, FileService* through = nullptr) {
    original = PatternBytes(size, 11);
    WriteFile(dir / "s.bin", original);
    FileService& fs = through ? *through : files;
    auto source = fs.OpenReadExclusive(dir / "s.bin");
    split = SplitFile({.files = fs, .source = *source, .sourceName = "s.bin", .pieceSize = piece,
                       .recovery = recovery, .progress = ui, .reporter = ui, .log = ui, .stop = &stop,
                       .clock = &files});
    return dir / "s.bin子文件";
  }
  MergeOutcome Merge(const std::string& chosen, bool ask = false, FileService* through = nullptr) {
    FileService& fs = through ? *through : files;
    // Discovery hands the opened first piece to this sink, and the merge gets only a raw pointer
    // to it. The sink stays the owner, so it has to live until MergePieces returns.
    HoldingSink sink;
    const auto info = DiscoverPieceSet({.files = fs, .chosenPath = chosen, .reporter = ui, .sink = sink});
    EXPECT_TRUE(info);
    return MergePieces({.files = fs, .set = *info, .outputName = dir / "out.bin", .firstPiece = sink.firstPiece.get(),
                        .progress = ui, .reporter = ui, .log = ui, .stop = &stop, .clock = &files,
                        .askBeforeRepair = ask, .releaseFirstPiece = [&] {
                          // After the reset the pointer passed as firstPiece is dangling, so the
                          // merge may call this only when it is done with that handle. The count
                          // lets tests check both that it happened and that it did not happen
                          // needlessly.
                          ++released;
                          sink.firstPiece.reset();
                        }});
  }
  bool Said(fendrill::Said what) {
    for (const auto& r : ui.reports)
      if (r.what == what) return true;
    return false;
  }

  TempDir dir;
  FixedClockFiles files;
  Recorder ui;
  StopSignal stop;
  SplitOutcome split;
  std::string original;
  int released = 0;  // times a merge let the held first piece go
};

TEST_F(Recovery, ASplitNamesItsRecoveryFilesAndTheChecksumFileStaysOneLineAPiece) {
  const std::string folder = Split(10'000, 1000, {RecoveryRequest::Pieces, 3});
  // A volume name gives its first recovery slice and how many it holds: vol0+1 has slice 0, vol1+2
  // has slices 1 and 2, together the three asked for. The .par2 file without a volume part is the
  // index.
  EXPECT_EQ(split.recoveryFiles, (std::vector<std::string>{"s.bin.par2", "s.bin.vol0+1.par2", "s.bin.vol1+2.par2"}));
  for (const auto& name : split.recoveryFiles) EXPECT_TRUE(fs::exists(PathOf(folder + "/" + name))) << name;
  const std::string manifest = ReadFile(folder + "/s.bin.sha256");
  EXPECT_EQ(std::count(manifest.begin(), manifest.end(), '\n'), 11);  // ten full pieces and the empty one
  EXPECT_EQ(manifest.find(".par2"), std::string::npos);
  // One recovery slice a piece: each volume holds whole pieces' worth.
  EXPECT_GE(fs::file_size(PathOf(folder + "/s.bin.vol1+2.par2")), 2000u);
  EXPECT_LT(fs::file_size(PathOf(folder + "/s.bin.vol1+2.par2")), 2000u + 4096u);
}

TEST_F(Recovery, AMergeMendsTheSetWholeThenJoinsIt) {
  const std::string folder = Split(10'000, 1000, {RecoveryRequest::Pieces, 2});
  const auto whole = Snapshot(folder);
  fs::remove(PathOf(folder + "/s.bin.003"));
  // Thirteen bytes in place of 1000, so this piece is present but damaged while 003 is missing.
  // Two losses against two recovery pieces use up all the recovery there is.
  WriteFile(folder + "/s.bin.007", "not the piece");
  const MergeOutcome m = Merge(folder + "/s.bin.001");
  EXPECT_EQ(m.kind, OperationOutcome::Finished);
  EXPECT_TRUE(m.bytesAddUp);
  EXPECT_EQ(m.rebuilt, (std::vector<std::uint64_t>{3, 7}));
  EXPECT_TRUE(ReadFile(dir / "out.bin") == original);
  EXPECT_EQ(Snapshot(folder), whole);
  ASSERT_FALSE(ui.notified.empty());
  EXPECT_EQ(ui.notified.front(), "已用恢复文件修复子文件 s.bin.003、s.bin.007，这组子文件已完整。");
  EXPECT_EQ(ui.informed.back(), "合并成功");
}

TEST_F(Recovery, TheChosenPieceItselfMayBeTheOneRebuilt) {
  const std::string folder = Split(10'000, 1000, {RecoveryRequest::Pieces, 1});
  std::string damaged = ReadFile(folder + "/s.bin.001");
  damaged[10] ^= 1;
  WriteFile(folder + "/s.bin.001", damaged);
  const MergeOutcome m = Merge(folder + "/s.bin.001");
  EXPECT_TRUE(m.bytesAddUp);
  EXPECT_EQ(m.rebuilt, (std::vector<std::uint64_t>{1}));
  EXPECT_TRUE(ReadFile(dir / "out.bin") == original);
  // Let go once, just before the rebuilt piece took its name; Windows would
  // not have put it over an open file.
  EXPECT_EQ(released, 1);
  EXPECT_TRUE(ReadFile(folder + "/s.bin.001") == original.substr(0, 1000));
}

TEST_F(Recovery, TheHeldPieceIsKeptWhenAnotherIsRebuilt) {
  const std::string folder = Split(10'000, 1000, {RecoveryRequest::Pieces, 1});
  fs::remove(PathOf(folder + "/s.bin.007"));
  const MergeOutcome m = Merge(folder + "/s.bin.001");
  EXPECT_TRUE(m.bytesAddUp);
  EXPECT_EQ(m.rebuilt, (std::vector<std::uint64_t>{7}));
  // Piece 7 is the one that gets a new file, so nothing has to replace the open first piece and
  // the merge keeps its handle throughout.
  EXPECT_EQ(released, 0);
  EXPECT_TRUE(ReadFile(dir / "out.bin") == original);
}

TEST_F(Recovery, AskedFirstADeclinedRepairWritesNothing) {
  const std::string folder = Split(10'000, 1000, {RecoveryRequest::Pieces, 1});
  fs::remove(PathOf(folder + "/s.bin.005"));
  const auto before = Snapshot(folder);
  ui.answerOk = false;
  MergeOutcome m = Merge(folder + "/s.bin.001", true);
  EXPECT_EQ(m.kind, OperationOutcome::Refused);
  EXPECT_EQ(m.refusal, Refusal::RepairDeclined);
  ASSERT_EQ(ui.questions.size(), 1u);
  EXPECT_EQ(ui.questions[0], "子文件 s.bin.005 丢失或损坏，可以用恢复文件修复。要先修复再合并吗？");
  EXPECT_EQ(Snapshot(folder), before);
  EXPECT_FALSE(fs::exists(PathOf(dir / "out.bin")));

  ui.answerOk = true;
  m = Merge(folder + "/s.bin.001", true);
  EXPECT_TRUE(m.bytesAddUp);
  EXPECT_TRUE(ReadFile(dir / "out.bin") == original);
}

TEST_F(Recovery, TooLittleRecoveryIsRefusedWithTheCountsAndNothingWritten) {
  const std::string folder = Split(10'000, 1000, {RecoveryRequest::Pieces, 1});
  fs::remove(PathOf(folder + "/s.bin.002"));
  fs::remove(PathOf(folder + "/s.bin.009"));
  const auto before = Snapshot(folder);
  // Asking is switched on, yet no question may appear: two pieces are lost and one can be rebuilt,
  // so a yes could not be honoured. The refusal has to come before the question.
  const MergeOutcome m = Merge(folder + "/s.bin.001", true);
  EXPECT_EQ(m.refusal, Refusal::TooLittleRecovery);
  EXPECT_TRUE(ui.questions.empty());
  ASSERT_FALSE(ui.reports.empty());
  EXPECT_EQ(ui.reports.back().what, Said::TooLittleRecovery);
  EXPECT_EQ(ui.reports.back().lost, 2u);
  EXPECT_EQ(ui.reports.back().rebuildable, 1u);
  EXPECT_EQ(Snapshot(folder), before);
  EXPECT_FALSE(fs::exists(PathOf(dir / "out.bin")));
}

// A stop or a full disk while pieces are being rebuilt: nothing is placed,
// no hidden part stays, the set is as it was.
TEST_F(Recovery, AStopOrAFullDiskWhileRebuildingLeavesTheSetAsItWas) {
  for (const bool full : {false, true}) {
    SCOPED_TRACE(full ? "full disk" : "stop");
    // The first round leaves the stop requested. Without clearing it, the split that prepares the
    // second round would be stopped too.
    stop.Clear();
    const std::string folder = Split(200'000, 20'000, {RecoveryRequest::Pieces, 2});
    fs::remove(PathOf(folder + "/s.bin.002"));
    fs::remove(PathOf(folder + "/s.bin.006"));
    const auto before = Snapshot(folder);
    WriteWatchingFiles watched;
    // Only writes to 006 are hit. The snapshot below then also demands that 002, the other lost
    // piece, is not put in place alone.
    watched.hit = [](const std::string& name) { return name == "s.bin.006"; };
    watched.onWrite = [&](std::uint64_t, std::size_t) {
      if (full) ThrowFileError(folder + "/s.bin.006", ENOSPC);
      stop.Request();
    };
    if (full) {
      EXPECT_THROW(Merge(folder + "/s.bin.001", false, &watched), FileError);
    } else {
      EXPECT_THROW(Merge(folder + "/s.bin.001", false, &watched), OperationStopped);
    }
    EXPECT_EQ(Snapshot(folder), before);
    EXPECT_FALSE(fs::exists(PathOf(dir / "out.bin")));
  }
}

TEST_F(Recovery, AStopOrAFullDiskWhileWritingRecoveryFilesLeavesNoSet) {
  for (const bool full : {false, true}) {
    SCOPED_TRACE(full ? "full disk" : "stop");
    stop.Clear();
    WriteWatchingFiles watched;
    watched.hit = [](const std::string& name) { return name.find(".par2") != std::string::npos; };
    watched.onWrite = [&](std::uint64_t, std::size_t) {
      if (full) ThrowFileError(dir / "s.bin子文件/s.bin.vol0+1.par2", ENOSPC);
      stop.Request();
    };
    if (full) {
      EXPECT_THROW(Split(300'000, 30'000, {RecoveryRequest::Percent, 10}, &watched), FileError);
    } else {
      EXPECT_THROW(Split(300'000, 30'000, {RecoveryRequest::Percent, 10}, &watched), OperationStopped);
    }
    // The folder was made by this split, so it has to go with everything in it, including any
    // pieces already written in full.
    EXPECT_FALSE(fs::exists(PathOf(dir / "s.bin子文件")));
  }
}

TEST_F(Recovery, RepairMendsWithoutJoiningAndTellsWhatItDid) {
  const std::string folder = Split(10'000, 1000, {RecoveryRequest::Percent, 20});
  const auto whole = Snapshot(folder);
  for (const char* piece : {"s.bin.002", "s.bin.008"}) {
    std::string bytes = ReadFile(folder + "/" + piece);
    // The length stays 1000, so the repair has to find both pieces by content. Twenty percent of
    // eleven pieces is 2.2, enough for the two damaged here.
    bytes[500] ^= 0x40;
    WriteFile(folder + "/" + piece, bytes);
  }
  HoldingSink sink;
  const auto info = DiscoverPieceSet({.files = files, .chosenPath = folder + "/s.bin.001", .reporter = ui, .sink = sink});
  ASSERT_TRUE(info);
  // No release callback is passed here, and the sink still holds the first piece open. That works
  // because pieces 2 and 8 are replaced and not the held one.
  const RepairOutcome r = RepairPieceSet(files, *info, ui, &stop);
  EXPECT_EQ(r.refusal, Refusal::None);
  EXPECT_EQ(r.rebuilt, (std::vector<std::uint64_t>{2, 8}));
  EXPECT_EQ(Snapshot(folder), whole);
  EXPECT_EQ(ui.informed.back(), "已用恢复文件修复子文件 s.bin.002、s.bin.008，这组子文件已完整。");
}

// The accepted ranges are 1 to 32768 for a piece count and 1 to 100 for a percentage, with both
// ends and their outer neighbours in the table. The twenty-digit number exceeds 64 bits, so it
// must be refused and not wrap round to something acceptable.
TEST(RecoveryAmount, CountsAndPercentagesAndNothingElse) {
  struct Case {
    const char* text;
    std::optional<RecoveryRequest> want;
  };
  const Case cases[] = {
      {"1", RecoveryRequest{RecoveryRequest::Pieces, 1}},
      {"32768", RecoveryRequest{RecoveryRequest::Pieces, 32768}},
      {"10%", RecoveryRequest{RecoveryRequest::Percent, 10}},
      {"100%", RecoveryRequest{RecoveryRequest::Percent, 100}},
      {"0", std::nullopt}, {"0%", std::nullopt}, {"101%", std::nullopt}, {"32769", std::nullopt},
      {"", std::nullopt}, {"%", std::nullopt}, {"-1", std::nullopt}, {" 1", std::nullopt},
      {"1%%", std::nullopt}, {"99999999999999999999", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = ParseRecoveryAmount(c.text);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.text;
    if (got) {
      EXPECT_EQ(got->kind, c.want->kind) << c.text;
      EXPECT_EQ(got->amount, c.want->amount) << c.text;
    }
  }
}

// A volume needs digits on both sides of the plus sign, and what stands before the recovery ending
// has to be the title itself: t.b.par2 belongs to title t.b and tt.par2 to tt. Names ending in
// .part do not count as recovery files.
TEST(RecoveryNames, TheSetsRecoveryFilesAndNoOthers) {
  for (const char* yes : {"t.par2", "t.vol0+1.par2", "t.vol000+01.par2", "t.vol63+35.par2"})
    EXPECT_TRUE(IsRecoveryFileOf(yes, "t")) << yes;
  for (const char* no : {"t.001", "u.par2", "t.vol+1.par2", "t.vol1+.par2", "t.volx+1.par2", "t.b.par2", "tt.par2",
                         "t.par2.part", ".t.par2.part", "t.vol1+1.par2x"})
    EXPECT_FALSE(IsRecoveryFileOf(no, "t")) << no;
  // They are files of the set: a re-split replaces them with the rest.
  EXPECT_TRUE(IsSetFileOf("t.vol0+1.par2", "t"));
  EXPECT_TRUE(IsSetFileOf("t.par2", "t"));
}

}  // namespace
}  // namespace fendrill::test
