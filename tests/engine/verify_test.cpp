// Checking a set against its checksum file: a whole set passes, the first
// damaged piece is named, a set that cannot be checked says why, and a stop
// ends the check.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "engine_texts.h"
#include "piece_set.h"
#include "split.h"
#include "test_support.h"
#include "verify.h"

namespace fendrill::test {
namespace {

// The watched file system, acting when the check opens a chosen piece.
struct ActingFiles : FixedClockFiles {
  std::string actAt;
  std::function<void()> act;
  void Called(const std::string& call, bool) override {
    if (act && call == actAt) act();
  }
};

// A set of four pieces of "t.bin", cut by the real split, and discovered.
struct Set {
  TempDir dir;
  ActingFiles files;
  Recorder ui;
  HoldingSink sink;
  std::string folder = dir / "t.bin子文件";
  std::optional<PieceSetInfo> info;

  Set() {
    WriteFile(dir / "t.bin", PatternBytes(3500, 4));
    {
      Opened source = files.OpenReadExclusive(dir / "t.bin");
      SplitFile({.files = files, .source = *source, .sourceName = "t.bin", .pieceSize = 1000,
                 .progress = ui, .reporter = ui, .log = ui, .clock = &files});
    }
    Discover();
  }
  void Discover() {
    sink.firstPiece.reset();
    info = DiscoverPieceSet({.files = files, .chosenPath = Piece(1), .reporter = ui, .sink = sink});
    ASSERT_TRUE(info);
  }
  std::string Piece(std::uint64_t k) const { return JoinedPath(folder, PieceName("t.bin", k)); }
  std::string Manifest() const { return JoinedPath(folder, "t.bin.sha256"); }
};

struct Case {
  const char* name;
  std::function<void(Set&)> change;
  Refusal refusal;
  bool finished;
  std::uint64_t firstBad;
  std::string message;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Verify : public ::testing::TestWithParam<Case> {};

TEST_P(Verify, SaysWhatTheSetIsAgainstItsChecksums) {
  const Case& c = GetParam();
  Set s;
  if (c.change) c.change(s);
  s.Discover();
  Recorder said;
  const VerifyOutcome v = VerifyPieceSet(s.files, *s.info, said, nullptr);
  EXPECT_EQ(v.refusal, c.refusal);
  EXPECT_EQ(v.finished, c.finished);
  EXPECT_EQ(v.firstBad, c.firstBad);
  // One report: a whole set concludes, anything else is told.
  ASSERT_EQ(said.reports.size(), 1u);
  const bool whole = v.finished && v.firstBad == 0;
  EXPECT_EQ(said.informed, whole ? std::vector<std::string>{c.message} : std::vector<std::string>{});
  EXPECT_EQ(said.notified, whole ? std::vector<std::string>{} : std::vector<std::string>{c.message});
}

std::string Damaged(std::uint64_t k) {
  return Text(texts::kHashMismatchPrefix) + PieceName("t.bin", k) + Text(texts::kHashMismatchSuffix);
}

// Same length, one byte changed: only the checksums can see it.
void FlipAByte(const std::string& path) {
  std::string bytes = ReadFile(path);
  bytes[bytes.size() / 2] ^= 0x20;
  WriteFile(path, bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Sets, Verify,
    ::testing::Values(
        Case{"whole", nullptr, Refusal::None, true, 0, Text(texts::kVerifySucceeded)},
        Case{"second_piece_damaged", [](Set& s) { FlipAByte(s.Piece(2)); }, Refusal::None, true, 2, Damaged(2)},
        Case{"last_piece_damaged", [](Set& s) { FlipAByte(s.Piece(4)); }, Refusal::None, true, 4, Damaged(4)},
        Case{"checksums_with_crlf_and_no_last_line_end",
             [](Set& s) {
               std::string text;
               for (char ch : ReadFile(s.Manifest())) text += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
               text.resize(text.size() - 2);
               WriteFile(s.Manifest(), text);
             },
             Refusal::None, true, 0, Text(texts::kVerifySucceeded)},
        Case{"no_checksum_file", [](Set& s) { fs::remove(PathOf(s.Manifest())); }, Refusal::NoManifest, false, 0,
             Text(texts::kVerifyNoManifest)},
        Case{"checksum_file_with_junk", [](Set& s) { WriteFile(s.Manifest(), ReadFile(s.Manifest()) + "junk\n"); },
             Refusal::Mismatch, false, 0, Text(texts::kManifestUnreadable)},
        Case{"last_piece_missing", [](Set& s) { fs::remove(PathOf(s.Piece(4))); }, Refusal::Incomplete, false, 0,
             Text(texts::kSetMissingPrefix) + PieceName("t.bin", 4) + Text(texts::kSetMissingSuffix)}),
    PrintedName());

TEST(VerifyStop, AStopAskedForWhileThePiecesAreHashedEndsTheCheck) {
  Set s;
  StopSignal stop;
  s.files.actAt = "Folder.OpenRead " + PieceName("t.bin", 2);
  s.files.act = [&] { stop.Request(); };
  EXPECT_THROW(VerifyPieceSet(s.files, *s.info, s.ui, &stop), OperationStopped);

  // Asked for before the check began, the check never starts.
  s.files.act = nullptr;
  s.files.ClearCalls();
  EXPECT_THROW(VerifyPieceSet(s.files, *s.info, s.ui, &stop), OperationStopped);
  for (const std::string& call : s.files.Calls()) EXPECT_NE(call.rfind("Folder.OpenRead t.bin.0", 0), 0u) << call;
}

}  // namespace
}  // namespace fendrill::test
