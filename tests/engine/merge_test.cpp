#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "merge.h"
#include "piece_set.h"
#include "split.h"
#include "paths.h"
#include "test_support.h"

namespace fendrill::test {
namespace {

// A recorder that can act on the disk when the merge reports a piece done,
// to stand in for another program touching the set mid-merge.
struct ActingRecorder : Recorder {
  std::function<void(const std::string&)> onText;
  std::function<void()> onAsk;
  void SetText(const std::string& t) override {
    Recorder::SetText(t);
    if (onText) onText(t);
  }
  bool AskOkCancel(const std::string& t, const std::string& caption) override {
    if (onAsk) onAsk();
    return Recorder::AskOkCancel(t, caption);
  }
};

struct Merge {
  FixedClockFiles files;
  ActingRecorder recorder;
  HoldingSink sink;
  std::unique_ptr<OpenFile>& firstPiece = sink.firstPiece;
  std::optional<PieceSetInfo> info;
  MergeOutcome summary;
  SilentProgress silent;
  const StopSignal* stop = nullptr;
  OpenFile* stream = nullptr;
  std::function<void()> onChecked;

  void Discover(const std::string& chosen) {
    firstPiece.reset();
    info = DiscoverPieceSet({.files = files, .chosenPath = chosen, .reporter = recorder, .sink = sink});
    ASSERT_TRUE(info);
  }

  OperationOutcome Run(const std::string& outputName, bool showProgress = true) {
    summary = MergePieces({.files = files,
                           .set = *info,
                           .outputName = outputName,
                           .firstPiece = firstPiece.get(),
                           .outputStream = stream,
                           .progress = showProgress ? static_cast<ProgressSink&>(recorder) : silent,
                           .reporter = recorder,
                           .log = recorder,
                           .stop = stop,
                           .clock = &files,
                           .onChecked = onChecked});
    return summary;
  }
};

TEST(Merge, JoinsThePiecesAndReportsInOrder) {
  TempDir dir;
  const std::string joined = MakeSet(dir, "a", {1024, 1024, 300});
  Merge m;
  m.Discover(dir / "a.001");
  EXPECT_EQ(m.Run("a.txt"), OperationOutcome::Finished);
  EXPECT_EQ(ReadFile(dir / "a.txt"), joined);
  EXPECT_EQ(joined.size(), 2348u);
  EXPECT_TRUE(m.summary.bytesAddUp);
  EXPECT_EQ(m.summary.outputPath, dir / "a.txt");
  EXPECT_EQ(m.recorder.events,
            (std::vector<std::string>{"Show", "SetText 正在合并", "SetRange 3", "SetPos 1",
                                      "SetText 正在合并 a.001", "SetPos 1", "SetText 正在合并 a.002",
                                      "SetPos 2", "SetText 正在合并 a.003", "SetPos 3",
                                      "Inform 合并成功 | Fendrill", "Hide",
                                      "Append 合并a.001等文件\t生成文件" + dir / "a.txt"}));
  ASSERT_EQ(m.recorder.records.size(), 1u);
  EXPECT_EQ(m.recorder.records[0].first, "2004年01月09日07:05:03");
  EXPECT_EQ(ListFolder(dir.path().string()),
            (std::vector<std::string>{"a.001", "a.002", "a.003", "a.txt"}));
}

TEST(Merge, WithoutProgressTheDisplayIsNotTouched) {
  TempDir dir;
  const std::string joined = MakeSet(dir, "a", {10, 4});
  Merge m;
  m.Discover(dir / "a.001");
  EXPECT_EQ(m.Run("out", false), OperationOutcome::Finished);
  EXPECT_EQ(ReadFile(dir / "out"), joined);
  EXPECT_EQ(m.recorder.events,
            (std::vector<std::string>{"Inform 合并成功 | Fendrill",
                                      "Append 合并a.001等文件\t生成文件" + dir / "out"}));
}

struct RoundTrip {
  std::uint64_t size;
  std::uint32_t pieceBytes;
  std::uint64_t pieces;
};
void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.size << " bytes by " << c.pieceBytes; }

class SplitThenMerge : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(SplitThenMerge, GivesBackTheExactSource) {
  TempDir dir;
  const auto& c = GetParam();
  const std::string source = PatternBytes(c.size, 99);
  WriteFile(dir / "data.bin", source);

  FixedClockFiles files;
  Recorder recorder;
  auto open = files.OpenReadExclusive(dir / "data.bin");
  ASSERT_TRUE(open);
  SilentProgress silent;
  const SplitOutcome split = SplitFile({.files = files,
                                        .source = *open,
                                        .sourceName = "data.bin",
                                        .pieceSize = c.pieceBytes,
                                        .progress = silent,
                                        .reporter = recorder,
                                        .log = recorder});
  ASSERT_EQ(split, OperationOutcome::Finished);
  ASSERT_EQ(split.pieceCount, c.pieces);

  Merge m;
  m.Discover(JoinPath(split.folder, "data.bin.001"));
  EXPECT_EQ(m.info->count, c.pieces);
  EXPECT_EQ(m.info->total, c.size);
  ASSERT_EQ(m.info->proposedName, "data.bin");
  EXPECT_EQ(m.Run(*m.info->proposedName, false), OperationOutcome::Finished);
  EXPECT_TRUE(m.summary.bytesAddUp);
  EXPECT_TRUE(ReadFile(JoinPath(split.folder, "data.bin")) == source);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SplitThenMerge,
                         ::testing::Values(RoundTrip{3072, 1024, 4},   // empty last piece
                                           RoundTrip{2500, 1024, 3},
                                           RoundTrip{700, 1, 701},     // 1-byte pieces
                                           RoundTrip{3000, 3, 1001},   // .1000 and .1001
                                           RoundTrip{5, 5, 2}), PrintedName());

struct PeerCase {
  std::uint64_t size;
  std::uint64_t pieceBytes;
  std::uint64_t pieces;
};
void PrintTo(const PeerCase& c, std::ostream* os) { *os << c.size << " bytes by " << c.pieceBytes; }

class GnuSplitPeer : public ::testing::TestWithParam<PeerCase> {};

TEST_P(GnuSplitPeer, SetCutByGnuSplitJoinsToTheOriginal) {
#if defined(_WIN32)
  GTEST_SKIP() << "GNU split runs on Linux only; the Linux suite holds the engine against it";
#endif
  TempDir dir;
  const auto& c = GetParam();
  const std::string source = PatternBytes(c.size, 5);
  WriteFile(dir / "orig.dat", source);
  const std::string command = "cd '" + dir.path().string() + "' && split -b " +
                              std::to_string(c.pieceBytes) +
                              " -a 3 --numeric-suffixes=1 orig.dat orig.dat.";
  ASSERT_EQ(std::system(command.c_str()), 0);

  Merge m;
  m.Discover(dir / "orig.dat.001");
  EXPECT_EQ(m.info->count, c.pieces);
  EXPECT_EQ(m.info->total, c.size);
  EXPECT_FALSE(m.info->proposedName);  // no name file from that tool
  EXPECT_EQ(m.Run("joined", false), OperationOutcome::Finished);
  EXPECT_TRUE(ReadFile(dir / "joined") == source);
}

INSTANTIATE_TEST_SUITE_P(Sizes, GnuSplitPeer,
                         ::testing::Values(PeerCase{10000, 3000, 4},
                                           PeerCase{9000, 3000, 3},  // no empty last piece
                                           PeerCase{500, 1000, 1},   // a single piece
                                           PeerCase{1 << 21, 100000, 21}), PrintedName());

TEST(MergeReplacement, CancelLeavesTheExistingFileAndTheFirstPieceOpen) {
  TempDir dir;
  MakeSet(dir, "a", {100, 50});
  WriteFile(dir / "out.bin", "keep me");
  Merge m;
  m.Discover(dir / "a.001");
  m.recorder.answerOk = false;
  EXPECT_EQ(m.Run("out.bin"), OperationOutcome::Refused);
  EXPECT_EQ(m.recorder.questions, std::vector<std::string>{"文件out.bin已存在，要覆盖吗"});
  EXPECT_EQ(m.recorder.events.back(), "Ask 文件out.bin已存在，要覆盖吗 | Fendrill");
  EXPECT_EQ(ReadFile(dir / "out.bin"), "keep me");
  EXPECT_TRUE(m.firstPiece);
  EXPECT_TRUE(m.recorder.records.empty());
  EXPECT_EQ(ListFolder(dir.path().string()), (std::vector<std::string>{"a.001", "a.002", "out.bin"}));
}

TEST(MergeReplacement, OkGivesExactlyTheJoinedBytesOverALongerFile) {
  TempDir dir;
  const std::string joined = MakeSet(dir, "a", {1000, 1000, 1000});
  WriteFile(dir / "out.bin", PatternBytes(10000, 3));
  Merge m;
  m.Discover(dir / "a.001");
  EXPECT_EQ(m.Run("out.bin"), OperationOutcome::Finished);
  EXPECT_EQ(m.recorder.questions.size(), 1u);
  EXPECT_TRUE(ReadFile(dir / "out.bin") == joined);
}

// Long enough that the replacing output is started for the disk several
// times while the copy goes on, in pieces that end off every step: the
// file placed is the joined bytes, whole.
TEST(MergeReplacement, ALongReplacementGivesExactlyTheJoinedBytes) {
  TempDir dir;
  const std::string joined = MakeSet(dir, "a", {(20 << 20) + 3, (20 << 20) + 3, (9 << 20) + 1});
  WriteFile(dir / "out.bin", PatternBytes(1 << 20, 3));
  Merge m;
  m.Discover(dir / "a.001");
  EXPECT_EQ(m.Run("out.bin"), OperationOutcome::Finished);
  EXPECT_TRUE(m.summary.bytesAddUp);
  EXPECT_TRUE(ReadFile(dir / "out.bin") == joined);
  EXPECT_EQ(ListFolder(dir.path().string()), (std::vector<std::string>{"a.001", "a.002", "a.003", "out.bin"}));
}

TEST(MergeReplacement, OutputNamedLikeOneOfThePiecesIsRefusedAndTheSetStaysWhole) {
  // Replacing a.002 with the joined file would destroy the set.
  TempDir dir;
  MakeSet(dir, "a", {400, 400, 100});
  const std::string piece = ReadFile(dir / "a.002");
  Merge m;
  m.Discover(dir / "a.001");
  const OperationOutcome o = m.Run("a.002");
  EXPECT_EQ(o, OperationOutcome::Refused);
  EXPECT_EQ(o.refusal, Refusal::OutputInSet);
  EXPECT_TRUE(ReadFile(dir / "a.002") == piece);
  EXPECT_TRUE(m.recorder.questions.empty());
}

struct WholePieceCase {
  std::vector<std::uint64_t> lengths;
  std::string chosen;
};
void PrintTo(const WholePieceCase& c, std::ostream* os) {
  for (auto n : c.lengths) *os << n << ' ';
  *os << "choosing " << c.chosen;
}

class MergeWholePieces : public ::testing::TestWithParam<WholePieceCase> {};

TEST_P(MergeWholePieces, EveryPieceIsCopiedWholeWhicheverWasChosen) {
  // Cutting each piece to the chosen piece's length would write 900 bytes
  // for the short last piece and nothing at all for an empty one.
  TempDir dir;
  const std::string joined = MakeSet(dir, "a", GetParam().lengths);
  Merge m;
  m.Discover(dir / GetParam().chosen);
  EXPECT_EQ(m.Run("out", false), OperationOutcome::Finished);
  EXPECT_TRUE(m.summary.bytesAddUp);
  EXPECT_TRUE(ReadFile(dir / "out") == joined);
}

INSTANTIATE_TEST_SUITE_P(Choices, MergeWholePieces,
                         ::testing::Values(WholePieceCase{{1024, 1024, 300}, "a.003"},
                                           WholePieceCase{{1024, 1024, 0}, "a.003"},
                                           WholePieceCase{{1024, 1024, 300}, "a.002"},
                                           // Pieces far larger than the copy buffer.
                                           WholePieceCase{{3 << 20, 3 << 20, 5}, "a.001"}), PrintedName());

struct DamagedCase {
  std::vector<std::uint64_t> lengths;
  std::string misfit;
};
void PrintTo(const DamagedCase& c, std::ostream* os) {
  for (auto n : c.lengths) *os << n << ' ';
}

class MergeDamagedSet : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(MergeDamagedSet, IsRefusedNamingTheFirstMisfitAndNothingIsWritten) {
  TempDir dir;
  MakeSet(dir, "a", GetParam().lengths);
  WriteFile(dir / "out", "old");
  Merge m;
  m.Discover(dir / "a.001");
  const auto before = ListFolder(dir.path().string());
  EXPECT_EQ(m.Run("out"), OperationOutcome::Refused);
  EXPECT_EQ(m.recorder.notified,
            std::vector<std::string>{"子文件" + GetParam().misfit +
                                     "的大小与这组子文件不符：子文件不完整，或混入了另一次分割的子文件。"
                                     "未进行合并。"});
  EXPECT_TRUE(m.recorder.questions.empty());
  EXPECT_TRUE(m.recorder.records.empty());
  EXPECT_EQ(ReadFile(dir / "out"), "old");
  EXPECT_EQ(ListFolder(dir.path().string()), before);
  EXPECT_TRUE(m.firstPiece);
}

INSTANTIATE_TEST_SUITE_P(Sets, MergeDamagedSet,
                         ::testing::Values(DamagedCase{{1024, 1000, 300}, "a.002"},  // truncated
                                           DamagedCase{{1024, 1024, 2000}, "a.003"},  // last longer
                                           DamagedCase{{1024, 1024, 1024, 2048, 7}, "a.004"},
                                           DamagedCase{{1024, 0, 0}, "a.002"}), PrintedName());

TEST(MergeDamagedSet, PieceChangedDuringTheMergeIsNotPutInPlace) {
  TempDir dir;
  MakeSet(dir, "a", {500, 500, 200});
  WriteFile(dir / "out", "old");
  Merge m;
  m.Discover(dir / "a.001");
  m.recorder.onText = [&](const std::string& t) {
    if (t == "正在合并 a.001") WriteFile(dir / "a.002", PatternBytes(700, 1));
  };
  EXPECT_EQ(m.Run("out"), OperationOutcome::Finished);
  EXPECT_FALSE(m.summary.bytesAddUp);
  EXPECT_EQ(m.summary.expected, 1200u);
  // Each piece is copied to its discovered length and then measured again.
  EXPECT_EQ(m.summary.written, 1200u);
  EXPECT_EQ(m.recorder.informed, std::vector<std::string>{"合并未成功"});
  EXPECT_EQ(m.recorder.notified, std::vector<std::string>{"合并期间有子文件被改动，合并结果已丢弃。"});
  EXPECT_TRUE(m.recorder.records.empty());
  EXPECT_EQ(ReadFile(dir / "out"), "old");
  EXPECT_EQ(ListFolder(dir.path().string()),
            (std::vector<std::string>{"a.001", "a.002", "a.003", "out"}));
}

// Whichever piece changes after the merge's checks, by growing or by being
// cut short, and whether it is the piece held since discovery or one opened
// later, the joined file is not put in place.
TEST(MergeDamagedSet, AnyPieceChangedAfterTheChecksKeepsTheOutputOut) {
  struct Change {
    std::string piece;
    std::uint64_t length;
  };
  for (const Change& c : {Change{"a.001", 900}, Change{"a.001", 10}, Change{"a.002", 501}, Change{"a.002", 499},
                          Change{"a.003", 201}, Change{"a.003", 0}}) {
    SCOPED_TRACE(c.piece + " " + std::to_string(c.length));
    TempDir dir;
    const std::string joined = MakeSet(dir, "a", {500, 500, 200});
    WriteFile(dir / "out", "old");
    Merge m;
    m.Discover(dir / "a.001");
    std::error_code refused;
    m.onChecked = [&] { fs::resize_file(PathOf(dir / c.piece), c.length, refused); };
    EXPECT_EQ(m.Run("out"), OperationOutcome::Finished);
#if defined(_WIN32)
    // Held with writers denied since discovery, the first piece cannot be
    // changed at all on Windows: the set stays whole and is joined.
    if (c.piece == "a.001") {
      EXPECT_TRUE(refused) << "the held piece was changed";
      EXPECT_TRUE(m.summary.bytesAddUp);
      EXPECT_TRUE(ReadFile(dir / "out") == joined);
      continue;
    }
#endif
    ASSERT_FALSE(refused) << refused.message();
    EXPECT_FALSE(m.summary.bytesAddUp);
    EXPECT_EQ(m.recorder.notified, std::vector<std::string>{"合并期间有子文件被改动，合并结果已丢弃。"});
    EXPECT_EQ(ReadFile(dir / "out"), "old");
  }
}

TEST(MergeFailure, FileErrorMidwayLeavesTheExistingFileAndNoPartialOutput) {
  TempDir dir;
  MakeSet(dir, "a", {500, 500, 200});
  WriteFile(dir / "out", "old");
  Merge m;
  m.Discover(dir / "a.001");
  NativeFileService other;
  std::unique_ptr<OpenFile> held;
  m.recorder.onText = [&](const std::string& t) {
    if (t == "正在合并 a.001") held = other.OpenReadExclusive(dir / "a.003");
  };
  try {
    m.Run("out");
    ADD_FAILURE() << "no error";
  } catch (const FileError& e) {
    EXPECT_EQ(e.path(), dir / "a.003");
  }
  ASSERT_TRUE(held);
  EXPECT_EQ(ReadFile(dir / "out"), "old");
  EXPECT_EQ(ListFolder(dir.path().string()),
            (std::vector<std::string>{"a.001", "a.002", "a.003", "out"}));
  EXPECT_TRUE(m.recorder.informed.empty());
  EXPECT_TRUE(m.recorder.records.empty());
}

TEST(MergeStream, BytesGoStraightToTheStreamAndAChangedPieceSaysTheyAreNotTheFile) {
  TempDir dir;
  const std::string joined = MakeSet(dir, "a", {500, 500, 200});
  Merge m;
  m.Discover(dir / "a.001");
  NativeFileService real;
  // A file standing for standard output.
  std::unique_ptr<OpenFile> out = NewFileForWriting(dir / "stdout");
  m.stream = out.get();
  EXPECT_EQ(m.Run("标准输出"), OperationOutcome::Finished);
  EXPECT_TRUE(m.summary.bytesAddUp);
  EXPECT_TRUE(m.recorder.questions.empty());
  EXPECT_TRUE(ReadFile(dir / "stdout") == joined);
  EXPECT_EQ(ListFolder(dir.path().string()), (std::vector<std::string>{"a.001", "a.002", "a.003", "stdout"}));

  out.reset();
  Merge changed;
  changed.Discover(dir / "a.001");
  std::unique_ptr<OpenFile> again = NewFileForWriting(dir / "stdout");
  changed.stream = again.get();
  changed.recorder.onText = [&](const std::string& t) {
    if (t == "正在合并 a.001") WriteFile(dir / "a.002", PatternBytes(700, 1));
  };
  EXPECT_EQ(changed.Run("标准输出"), OperationOutcome::Finished);
  EXPECT_FALSE(changed.summary.bytesAddUp);
  EXPECT_EQ(changed.recorder.notified,
            std::vector<std::string>{"合并期间有子文件被改动：已经写到标准输出的内容不是原文件。"});
  EXPECT_TRUE(changed.recorder.records.empty());
  EXPECT_EQ(ListFolder(dir.path().string()), (std::vector<std::string>{"a.001", "a.002", "a.003", "stdout"}));
}

// However a merge of a long set ends, joined, stopped or failing on a piece,
// it has let go of every piece when it returns: each can be opened with no
// other opener admitted, as a split replacing the set would.
TEST(MergeLongSet, EveryPieceIsLetGoWhenTheMergeReturnsHoweverItEnds) {
#if defined(_WIN32)
  constexpr std::uint64_t kPieces = 1000;  // under Wine every file call is slow
#else
  constexpr std::uint64_t kPieces = 1500;
#endif
  enum End { kJoined, kStopped, kPieceGone };
  for (const End end : {kJoined, kStopped, kPieceGone}) {
    SCOPED_TRACE(end);
    TempDir dir;
    const std::string joined = MakeSet(dir, "a", std::vector<std::uint64_t>(kPieces, 5));
    Merge m;
    m.Discover(dir / "a.001");
    StopSignal stop;
    m.stop = &stop;
    const std::string midway = "正在合并 " + PieceName("a", kPieces / 2);
    m.recorder.onText = [&](const std::string& t) {
      if (t != midway) return;
      if (end == kStopped) stop.Request();
      if (end == kPieceGone) fs::remove(PathOf(dir / PieceName("a", kPieces / 2 + 1)));
    };
    if (end == kJoined) {
      EXPECT_EQ(m.Run("out"), OperationOutcome::Finished);
      EXPECT_TRUE(m.summary.bytesAddUp);
      EXPECT_TRUE(ReadFile(dir / "out") == joined);
    } else {
      EXPECT_ANY_THROW(m.Run("out"));
      EXPECT_FALSE(fs::exists(PathOf(dir / "out")));
    }
    m.firstPiece.reset();
    NativeFileService other;
    for (std::uint64_t k = 1; k <= kPieces; ++k) {
      if (end == kPieceGone && k == kPieces / 2 + 1) continue;
      Opened alone = other.OpenReadExclusive(dir / PieceName("a", k));
      ASSERT_TRUE(alone) << PieceName("a", k) << " is still held";
    }
  }
}

TEST(MergeFailure, OutputInAMissingFolderRaisesAndWritesNothing) {
  TempDir dir;
  MakeSet(dir, "a", {10, 10, 1});
  Merge m;
  m.Discover(dir / "a.001");
  EXPECT_THROW(m.Run("no/such/out"), FileError);
  EXPECT_EQ(ListFolder(dir.path().string()), (std::vector<std::string>{"a.001", "a.002", "a.003"}));
}

TEST(MergeFailure, OutputThatIsAFolderRaisesBeforeAnyQuestion) {
  TempDir dir;
  MakeSet(dir, "a", {10, 1});
  fs::create_directory(PathOf(dir / "out"));
  Merge m;
  m.Discover(dir / "a.001");
  EXPECT_THROW(m.Run("out"), FileError);
  EXPECT_TRUE(m.recorder.questions.empty());
  EXPECT_TRUE(fs::is_directory(PathOf(dir / "out")));
}

TEST(MergeFailure, ANameEndingInASlashNamesAFolderAndIsNeverWrittenAsAFile) {
  TempDir dir;
  MakeSet(dir, "a", {10, 1});
  fs::create_directory(dir / "there");
  WriteFile(dir / "afile", "kept");
  struct Case {
    const char* typed;
    FileFault fault;
  } cases[] = {{"missing/", FileFault::NotFound}, {"there/", FileFault::IsFolder}, {"afile/", FileFault::NotFolder}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Merge m;
    m.Discover(dir / "a.001");
    try {
      m.Run(c.typed);
      ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
      EXPECT_EQ(e.fault(), c.fault);
    }
    EXPECT_TRUE(m.recorder.questions.empty());
  }
  EXPECT_EQ(ListFolder(dir.path().string()), (std::vector<std::string>{"a.001", "a.002", "afile", "there"}));
  EXPECT_EQ(ReadFile(dir / "afile"), "kept");
  EXPECT_TRUE(ListFolder(dir / "there").empty());
}

TEST(MergeFailure, EmptyNameIsRefused) {
  TempDir dir;
  MakeSet(dir, "a", {10});
  Merge m;
  m.Discover(dir / "a.001");
  EXPECT_EQ(m.Run(""), OperationOutcome::Refused);
  EXPECT_EQ(m.recorder.notified, std::vector<std::string>{"请输入合并后文件名"});
  EXPECT_TRUE(m.firstPiece);
}

TEST(MergeNotHeld, FirstPieceNoLongerHeldWritesNothingAndAsksForTheSetAgain) {
  TempDir dir;
  MakeSet(dir, "a", {10, 3});
  Merge m;
  m.Discover(dir / "a.001");
  m.firstPiece.reset();
  EXPECT_EQ(m.Run("out"), OperationOutcome::Refused);
  EXPECT_EQ(m.summary.refusal, Refusal::NotHeld);
  EXPECT_EQ(m.recorder.notified, std::vector<std::string>{"这组子文件已不再打开，请重新打开第一个子文件后再合并。"});
  EXPECT_EQ(ListFolder(dir.path().string()), (std::vector<std::string>{"a.001", "a.002"}));
}

TEST(MergeRefusal, EveryRefusalSaysWhy) {
  TempDir dir;
  MakeSet(dir, "a", {10, 12});
  WriteFile(dir / "out", "old");
  Merge m;
  m.Discover(dir / "a.001");
  m.Run("");
  EXPECT_EQ(m.summary.refusal, Refusal::EmptyName);
  m.Run("out");
  EXPECT_EQ(m.summary.refusal, Refusal::Mismatch);
  // Held with writers denied, the first piece is rewritten only once let go.
  m.firstPiece.reset();
  MakeSet(dir, "a", {10, 3});
  m.Discover(dir / "a.001");
  m.recorder.answerOk = false;
  m.Run("out");
  EXPECT_EQ(m.summary.refusal, Refusal::ReplacementDeclined);
  EXPECT_EQ(ReadFile(dir / "out"), "old");
}

TEST(MergePaths, RelativeOutputGoesBesideThePiecesWhateverTheCurrentFolder) {
  TempDir dir;
  TempDir elsewhere;
  fs::create_directory(PathOf(dir / "sub"));
  const std::string joined = MakeSet(dir, "a", {64, 64, 1});
  const auto before = fs::current_path();
  Merge m;
  fs::current_path(elsewhere.path());
  m.Discover(dir / "a.001");
  const auto outcome = m.Run("sub/out", false);
  fs::current_path(before);
  EXPECT_EQ(outcome, OperationOutcome::Finished);
  EXPECT_EQ(ReadFile(dir / "sub/out"), joined);
  EXPECT_EQ(m.summary.outputPath, dir / "sub/out");
  EXPECT_TRUE(ListFolder(elsewhere.path().string()).empty());
}

TEST(MergePaths, AbsoluteOutputIsUsedAsTyped) {
  TempDir dir;
  TempDir other;
  const std::string joined = MakeSet(dir, "a", {64, 1});
  Merge m;
  m.Discover(dir / "a.001");
  EXPECT_EQ(m.Run(other / "joined", false), OperationOutcome::Finished);
  EXPECT_EQ(ReadFile(other / "joined"), joined);
  EXPECT_EQ(m.recorder.records.at(0).second, "合并a.001等文件\t生成文件" + other / "joined");
}

// Another user who owns the pieces' folder (or the output's) in a shared
// folder swaps it for a link to a folder of the one merging, at the moment
// every check has passed or while the replacement question is up. The merge
// holds both folders from its checks on: the output lands in the original
// folder, and nothing is written through the link.
struct SwapCase {
  const char* name;
  bool outputElsewhere;   // the output goes to a folder of its own, which is swapped
  bool atQuestion;        // swapped while the question is up, else right after the checks
};
void PrintTo(const SwapCase& c, std::ostream* os) { *os << c.name; }

class MergeSwap : public ::testing::TestWithParam<SwapCase> {};

TEST_P(MergeSwap, TheOutputLandsInTheFolderTheChecksSawNeverThroughTheLink) {
  const SwapCase& c = GetParam();
  TempDir dir;
  for (const char* folder : {"set", "outs", "victim"}) fs::create_directory(PathOf(dir / folder));
  std::string joined;
  for (std::uint64_t k = 1; k <= 3; ++k) {
    const std::string bytes = PatternBytes(k < 3 ? 4096 : 100, static_cast<std::uint32_t>(k));
    WriteFile(dir / ("set/" + PieceName("a", k)), bytes);
    joined += bytes;
  }
  const std::string swapped = dir / (c.outputElsewhere ? "outs" : "set");
  WriteFile(dir / "victim/out", "the victim's own file");
  if (c.atQuestion) WriteFile(swapped + "/out", "older output");

  Merge m;
  m.Discover(dir / "set/a.001");
  bool didSwap = false;
#if defined(_WIN32)
  // A held folder cannot be moved on Windows: the swap itself is refused,
  // and the output lands where the checks saw it.
  const std::string landed = swapped;
  const auto swap = [&] {
    std::error_code refused;
    fs::rename(PathOf(swapped), PathOf(swapped + ".moved"), refused);
    EXPECT_TRUE(refused) << "a held folder was moved";
    didSwap = true;
  };
#else
  const std::string landed = swapped + ".moved";
  const auto swap = [&] {
    fs::rename(PathOf(swapped), PathOf(swapped + ".moved"));
    fs::create_directory_symlink(PathOf(dir / "victim"), PathOf(swapped));
    didSwap = true;
  };
#endif
  if (c.atQuestion) m.recorder.onAsk = swap;
  else m.onChecked = swap;

  EXPECT_EQ(m.Run(c.outputElsewhere ? dir / "outs/out" : "out"), OperationOutcome::Finished);
  ASSERT_TRUE(didSwap);
  EXPECT_TRUE(m.summary.bytesAddUp);
  EXPECT_EQ(m.recorder.questions.size(), c.atQuestion ? 1u : 0u);
  EXPECT_TRUE(ReadFile(landed + "/out") == joined);
  EXPECT_EQ(ListFolder(dir / "victim"), std::vector<std::string>{"out"});
  EXPECT_EQ(ReadFile(dir / "victim/out"), "the victim's own file");
}

INSTANTIATE_TEST_SUITE_P(Moments, MergeSwap,
                         ::testing::Values(SwapCase{"pieces_folder_after_the_checks", false, false},
                                           SwapCase{"pieces_folder_at_the_question", false, true},
                                           SwapCase{"output_folder_after_the_checks", true, false},
                                           SwapCase{"output_folder_at_the_question", true, true}),
                         PrintedName());

// Swapped before the merge began, the folder now named holds another set:
// the piece held since discovery is not the one of that name there, and the
// merge writes nothing.
TEST(MergeSwap, AFolderSwappedSinceDiscoveryIsRefusedAsNoLongerHeld) {
  TempDir dir;
  for (const char* folder : {"set", "other"}) {
    fs::create_directory(PathOf(dir / folder));
    for (std::uint64_t k = 1; k <= 3; ++k)
      WriteFile(dir / (std::string(folder) + "/" + PieceName("a", k)), PatternBytes(k < 3 ? 500 : 20, folder[0] + k));
  }
  Merge m;
  m.Discover(dir / "set/a.001");
  fs::rename(PathOf(dir / "set"), PathOf(dir / "set.moved"));
#if defined(_WIN32)
  // Wine makes no symbolic links: the other set's folder takes the name.
  fs::rename(PathOf(dir / "other"), PathOf(dir / "set"));
  const std::string other = dir / "set";
#else
  fs::create_directory_symlink(PathOf(dir / "other"), PathOf(dir / "set"));
  const std::string other = dir / "other";
#endif
  EXPECT_EQ(m.Run("out"), OperationOutcome::Refused);
  EXPECT_EQ(m.summary.refusal, Refusal::NotHeld);
  EXPECT_EQ(m.recorder.notified, std::vector<std::string>{"这组子文件已不再打开，请重新打开第一个子文件后再合并。"});
  EXPECT_EQ(ListFolder(other), (std::vector<std::string>{"a.001", "a.002", "a.003"}));
  EXPECT_EQ(ListFolder(dir / "set.moved"), (std::vector<std::string>{"a.001", "a.002", "a.003"}));
}

// The output's folder is taken as named: a link there is refused, not
// followed.
TEST(MergeSwap, AnOutputFolderThatIsALinkIsRefusedBeforeAnythingIsWritten) {
#if defined(_WIN32)
  GTEST_SKIP() << "Wine makes no symbolic links (CreateSymbolicLinkW creates nothing there)";
#endif
  TempDir dir;
  MakeSet(dir, "a", {100, 100, 5});
  fs::create_directory(PathOf(dir / "real"));
  fs::create_directory_symlink(PathOf(dir / "real"), PathOf(dir / "link"));
  Merge m;
  m.Discover(dir / "a.001");
  try {
    m.Run(dir / "link/out");
    ADD_FAILURE() << "no error";
  } catch (const FileError& e) {
    EXPECT_EQ(e.fault(), FileFault::Link);
    EXPECT_EQ(e.path(), dir / "link/out");
  }
  EXPECT_TRUE(ListFolder(dir / "real").empty());
}

// The engine's own progress value, before any display renders it: it starts
// at piece 1 with nothing copied, never goes back, and ends on the last piece
// with every byte copied.
TEST(MergeProgress, OneValueCarriesThePieceTheBytesAndTheText) {
  struct Values : ProgressSink {
    std::vector<Progress> seen;
    int shown = 0, hidden = 0;
    void Show() override { ++shown; }
    void Hide() override { ++hidden; }
    void Update(const Progress& now) override { seen.push_back(now); }
  } values;
  TempDir dir;
  MakeSet(dir, "a", {1024, 1024, 300});
  Merge m;
  m.Discover(dir / "a.001");
  MergePieces({.files = m.files, .set = *m.info, .outputName = "a.txt", .firstPiece = m.firstPiece.get(),
               .progress = values, .reporter = m.recorder, .log = m.recorder, .clock = &m.files});
  EXPECT_EQ(values.shown, 1);
  EXPECT_EQ(values.hidden, 1);
  ASSERT_GE(values.seen.size(), 4u);
  const Progress& first = values.seen.front();
  EXPECT_EQ(first.text, "正在合并");
  EXPECT_EQ(first.piece, 1u);
  EXPECT_EQ(first.pieces, 3u);
  EXPECT_EQ(first.done, 0u);
  EXPECT_EQ(first.total, 2348u);
  for (std::size_t i = 1; i < values.seen.size(); ++i) {
    EXPECT_GE(values.seen[i].done, values.seen[i - 1].done);
    EXPECT_GE(values.seen[i].piece, values.seen[i - 1].piece);
    EXPECT_LE(values.seen[i].done, values.seen[i].total);
  }
  const Progress& last = values.seen.back();
  EXPECT_EQ(last.text, "正在合并 a.003");
  EXPECT_EQ(last.piece, 3u);
  EXPECT_EQ(last.done, 2348u);
}

// After discovery, a merge reaches the disk only through the folders it
// holds: the pieces' folder is opened once, by path, and every piece, the
// checksum file and the output are reached in it; nothing is looked up by
// path again.
TEST(MergeFolders, EverythingAfterTheChecksGoesThroughTheHeldFolder) {
  TempDir dir;
  WriteFile(dir / "s.bin", PatternBytes(2500, 3));
  Merge m;
  {
    Opened source = m.files.OpenReadExclusive(dir / "s.bin");
    SplitFile({.files = m.files, .source = *source, .sourceName = "s.bin", .pieceSize = 1000,
               .progress = m.silent, .reporter = m.recorder, .log = m.recorder});
  }
  const std::string folder = dir / "s.bin子文件";
  m.Discover(folder + "/s.bin.001");
  m.files.ClearCalls();
  ASSERT_EQ(m.Run("s.bin"), OperationOutcome::Finished);
  ASSERT_TRUE(m.summary.bytesAddUp);
  const std::vector<std::string> calls = m.files.Calls();
  std::vector<std::string> byPath, opened;
  for (const std::string& call : calls) {
    if (call.rfind("Folder.", 0) != 0 && call != "CopyFast") byPath.push_back(call);
    if (call.rfind("Folder.OpenRead ", 0) == 0 || call.rfind("Folder.CreateOutput ", 0) == 0) opened.push_back(call);
  }
  EXPECT_EQ(byPath, std::vector<std::string>{"OpenFolder " + folder});
  EXPECT_EQ(opened, (std::vector<std::string>{"Folder.OpenRead s.bin.sha256", "Folder.CreateOutput s.bin",
                                              "Folder.OpenRead s.bin.002", "Folder.OpenRead s.bin.003"}));
}

}  // namespace
}  // namespace fendrill::test
