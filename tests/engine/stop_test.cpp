// A stop asked for at any moment leaves the disk as it was.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ostream>
#include <string>

#include "merge.h"
#include "piece_set.h"
#include "split.h"
#include "stop.h"
#include "test_support.h"

namespace fendrill::test {
namespace {

// Every file and folder under `root` with its bytes, so that "as it was"
// means the same names and the same contents.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> all;
  // The walk yields folders as well as files, so even an empty folder left behind adds an entry
  // and makes two snapshots differ.
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string name = Utf8Of(fs::relative(e.path(), root));
    all[name] = e.is_directory() ? std::string("<folder>") : ReadFile(Utf8Of(e.path()));
  }
  return all;
}

// Requests the stop when the operation reaches the chosen moment.
struct StoppingRecorder : Recorder {
  // The operation gets this signal by address, so the recorder has to outlive the call.
  StopSignal stop;
  // Empty means no text triggers the stop. Otherwise the whole text must match, not just a part of
  // it.
  std::string stopAtText;     // at this progress text
  bool stopAtFirstBytes = false;  // at the first bytes copied
  bool stopAtQuestion = false;    // while the replacement question is up
  // Lets a test tell a moment that was never reached from a stop that was ignored. It also keeps
  // the byte trigger from firing twice.
  bool sawMoment = false;

  void Request() {
    sawMoment = true;
    stop.Request();
  }
  void SetText(const std::string& t) override {
    Recorder::SetText(t);
    // The request only sets the signal and returns. The operation has to notice it at a later
    // check and throw by itself.
    if (!stopAtText.empty() && t == stopAtText) Request();
  }
  void SetBytes(std::uint64_t done, std::uint64_t total) override {
    Recorder::SetBytes(done, total);
    // The opening report has done at 0, as in (0, 6500), and must not count: the stop is meant to
    // land once some bytes have been copied.
    if (stopAtFirstBytes && done > 0 && !sawMoment) Request();
  }
  bool AskOkCancel(const std::string& t, const std::string& caption) override {
    // The answer is taken first and returned unchanged, so the operation receives a normal reply
    // with the stop already pending.
    const bool answer = Recorder::AskOkCancel(t, caption);
    if (stopAtQuestion) Request();
    return answer;
  }
};

struct SplitMoment {
  std::string name;
  std::string stopAtText;
  bool firstBytes;
  bool folderExisted;
  bool buffered = false;  // the kernel's copy declined: the copy goes through a buffer
};

// The real file service with its kernel copy declined, as on tmpfs.
class BufferedCopyFiles : public FixedClockFiles {
 public:
  std::optional<std::uint64_t> CopyFast(OpenFile&, OpenFile&, std::uint64_t, FastCopy) override {
    return std::nullopt;
  }
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. Failures then show the name instead of raw bytes.
void PrintTo(const SplitMoment& m, std::ostream* os) { *os << m.name; }

class StoppedSplit : public ::testing::TestWithParam<SplitMoment> {};

// Photographs the folder, runs a split with one stop armed, and compares. The exception alone
// proves little; the equal snapshots show that pieces and a newly made folder are gone again.
TEST_P(StoppedSplit, LeavesTheFolderAsItWas) {
  const SplitMoment& m = GetParam();
  TempDir dir;
  // Six pieces of 1000 bytes and a short seventh.
  WriteFile(dir / "s.bin", PatternBytes(6500));
  // This is the folder the split itself would write to. With a foreign file in it, undoing the
  // split must remove neither the folder nor that file.
  if (m.folderExisted) {
    fs::create_directory(PathOf(dir / "s.bin子文件"));
    WriteFile(dir / "s.bin子文件/notes.txt", "mine");
  }
  const auto before = Snapshot(dir.path());

  FixedClockFiles watched;
  BufferedCopyFiles buffered;
  // Both operands are lvalues and the result is a base class lvalue, so nothing is sliced and the
  // CopyFast override is still reached through the reference.
  FixedClockFiles& files = m.buffered ? buffered : watched;
  StoppingRecorder ui;
  ui.stopAtText = m.stopAtText;
  ui.stopAtFirstBytes = m.firstBytes;
  auto source = files.OpenReadExclusive(dir / "s.bin");
  ASSERT_TRUE(source);
  EXPECT_THROW(SplitFile({.files = files,
                          .source = *source,
                          .sourceName = "s.bin",
                          .pieceSize = 1000,
                          .createBatch = true,
                          .progress = ui,
                          .reporter = ui,
                          .log = ui,
                          .stop = &ui.stop}),
               OperationStopped);
  EXPECT_TRUE(ui.sawMoment);
  // Held exclusively, the source can be read only by its holder on Windows.
  source.reset();
  EXPECT_EQ(Snapshot(dir.path()), before);
  // A stopped operation ends without a message or a record; the exception is its only result.
  EXPECT_TRUE(ui.informed.empty());
  EXPECT_TRUE(ui.records.empty());
}

// 6500 bytes at 1000 a piece make seven pieces, the last of 500, so the text with .007 belongs to
// the last piece and .003 to one in the middle.
INSTANTIATE_TEST_SUITE_P(Moments, StoppedSplit,
                         ::testing::Values(SplitMoment{"DuringTheFirstPiece", "", true, false},
                                           SplitMoment{"AfterAMiddlePiece", "正在分割生成 s.bin.003", false, false},
                                           SplitMoment{"BeforeTheNameFile", "正在分割生成 s.bin.007", false, false},
                                           SplitMoment{"InAFolderThatExisted", "正在分割生成 s.bin.003", false, true},
                                           SplitMoment{"DuringTheFirstBufferedPiece", "", true, false, true},
                                           SplitMoment{"AfterABufferedMiddlePiece", "正在分割生成 s.bin.003", false,
                                                       false, true}),
                         PrintedName());

struct MergeMoment {
  std::string name;
  std::string stopAtText;
  bool firstBytes;
  // Needs outputExists as well, since the question is about replacing a file that is already
  // there.
  bool atQuestion;
  bool outputExists;
};
void PrintTo(const MergeMoment& m, std::ostream* os) { *os << m.name; }

class StoppedMerge : public ::testing::TestWithParam<MergeMoment> {};

TEST_P(StoppedMerge, LeavesTheFolderAndAnExistingOutputAsTheyWere) {
  const MergeMoment& m = GetParam();
  TempDir dir;
  MakeSet(dir, "a", {500, 500, 500, 120});
  WriteFile(dir / "a.duv", "a.txt");
  // The merged set would be 500 + 500 + 500 + 120 = 1620 bytes, so an old output of 3000 bytes
  // cannot be mistaken for a new one.
  if (m.outputExists) WriteFile(dir / "a.txt", PatternBytes(3000, 42));
  // Taken before discovery, so the comparison covers that step as well as the merge.
  const auto before = Snapshot(dir.path());

  FixedClockFiles files;
  StoppingRecorder ui;
  ui.stopAtText = m.stopAtText;
  ui.stopAtFirstBytes = m.firstBytes;
  ui.stopAtQuestion = m.atQuestion;
  HoldingSink sink;
  // Discovery has to run before the merge, which needs both its result and the first piece kept in
  // the sink. The merge gets only a raw pointer to that piece, so the sink must live until it
  // ends.
  auto info = DiscoverPieceSet({.files = files, .chosenPath = dir / "a.001", .reporter = ui, .sink = sink});
  ASSERT_TRUE(info);
  EXPECT_THROW(MergePieces({.files = files,
                            .set = *info,
                            .outputName = "a.txt",
                            .firstPiece = sink.firstPiece.get(),
                            .progress = ui,
                            .reporter = ui,
                            .log = ui,
                            .stop = &ui.stop}),
               OperationStopped);
  EXPECT_TRUE(ui.sawMoment);
  EXPECT_EQ(Snapshot(dir.path()), before);
  EXPECT_TRUE(ui.informed.empty());
  EXPECT_TRUE(ui.records.empty());
}

// The set has four pieces, so the text with a.004 is the last one. Stopping there with an output
// present checks that late in the merge the old file can still be kept.
INSTANTIATE_TEST_SUITE_P(
    Moments, StoppedMerge,
    ::testing::Values(MergeMoment{"DuringTheFirstPiece", "", true, false, false},
                      MergeMoment{"AfterTheLastPiece", "正在合并 a.004", false, false, false},
                      MergeMoment{"AfterTheLastPieceOverAnExistingOutput", "正在合并 a.004", false, false, true},
                      MergeMoment{"WhileTheReplacementQuestionIsUp", "", false, true, true}),
    PrintedName());

TEST(StopSignal, IsLockFreeAndCanBeClearedForTheNextOperation) {
  StopSignal stop;
  EXPECT_FALSE(stop.Requested());
  stop.Request();
  EXPECT_TRUE(stop.Requested());
  EXPECT_THROW(ThrowIfStopped(&stop), OperationStopped);
  // A request stays set until it is cleared; without this, the next operation sharing the signal
  // would stop at its first check.
  stop.Clear();
  EXPECT_NO_THROW(ThrowIfStopped(&stop));
  // A null signal means that the operation cannot be stopped, and the check passes.
  EXPECT_NO_THROW(ThrowIfStopped(nullptr));
}

// Gives the expected pair its exact 64-bit types. A braced pair written straight into EXPECT_EQ
// would be split at its comma by the preprocessor.
std::pair<std::uint64_t, std::uint64_t> Bytes(std::uint64_t done, std::uint64_t total) { return {done, total}; }

TEST(ByteProgress, SplitAndMergeReportBytesUpToTheirTotal) {
  TempDir dir;
  const std::string bytes = PatternBytes(2500);
  WriteFile(dir / "d.bin", bytes);
  FixedClockFiles files;
  Recorder ui;
  auto source = files.OpenReadExclusive(dir / "d.bin");
  ASSERT_TRUE(source);
  ASSERT_EQ(SplitFile({.files = files, .source = *source, .sourceName = "d.bin", .pieceSize = 1000, .progress = ui, .reporter = ui, .log = ui}),
            OperationOutcome::Finished);
  // Has to be fatal, because front() and back() on an empty vector are undefined.
  ASSERT_FALSE(ui.bytes.empty());
  EXPECT_EQ(ui.bytes.front(), Bytes(0, 2500));
  EXPECT_EQ(ui.bytes.back(), Bytes(2500, 2500));
  // Starts at 1 to compare each report with the one before it. Equal neighbours are allowed; only
  // a step backwards fails.
  for (std::size_t i = 1; i < ui.bytes.size(); ++i) {
    EXPECT_LE(ui.bytes[i - 1].first, ui.bytes[i].first);
    EXPECT_EQ(ui.bytes[i].second, 2500u) << "the total never moves";
  }

  // A fresh recorder, so that the first entry checked below comes from the merge and not from the
  // split.
  Recorder merge;
  HoldingSink sink;
  auto info = DiscoverPieceSet(
      {.files = files, .chosenPath = dir / "d.bin子文件/d.bin.001", .reporter = merge, .sink = sink});
  ASSERT_TRUE(info);
  ASSERT_EQ(MergePieces({.files = files, .set = *info, .outputName = "out", .firstPiece = sink.firstPiece.get(),
                         .progress = merge, .reporter = merge, .log = merge}),
            OperationOutcome::Finished);
  EXPECT_EQ(merge.bytes.front(), Bytes(0, 2500));
  EXPECT_EQ(merge.bytes.back(), Bytes(2500, 2500));
  // Compared inside EXPECT_TRUE so that a failure does not print 2500 bytes of binary data.
  EXPECT_TRUE(ReadFile(dir / "d.bin子文件/out") == bytes);
}

}  // namespace
}  // namespace fendrill::test
