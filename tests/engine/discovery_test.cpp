/*
 * Runs DiscoverPieceSet on real files in temporary folders and checks what it learns about a split
 * set from one chosen piece: the count, the lengths, the total, the first fault and the name to
 * propose. Results arrive two ways, as the returned PieceSetInfo and as calls on a sink, which are
 * recorded as strings so that their order can be compared too. A choice that cannot be opened goes
 * to a Recorder instead. Further tests feed raw bytes to the reading of the name file, without any
 * folder.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "merge.h"
#include "piece_set.h"
#include "test_support.h"

namespace fendrill::test {
namespace {

// What discovery handed over, in order.
struct SinkRecorder : DiscoverySink {
  // Each entry is a word and its value, so one vector comparison checks which calls came, with
  // what and in which order.
  std::vector<std::string> shown;
  std::unique_ptr<OpenFile> firstPiece;
  // Takes ownership and keeps the piece open until it is reset or replaced. The call leaves no
  // entry in shown, so the tests do not pin down when it comes.
  void TakeFirstPiece(std::unique_ptr<OpenFile> piece) override { firstPiece = std::move(piece); }
  void ShowPath(const std::string& p) override { shown.push_back("path " + p); }
  void ShowCount(std::uint64_t c) override { shown.push_back("count " + std::to_string(c)); }
  void ShowTotal(std::uint64_t t) override { shown.push_back("total " + std::to_string(t)); }
  void ShowProposedName(const std::string& n) override { shown.push_back("name " + n); }
};

struct Discovery {
  NativeFileService files;
  Recorder recorder;
  SinkRecorder sink;
  // Another name for the sink's piece, not a second owner: resetting either one closes the same
  // file.
  std::unique_ptr<OpenFile>& firstPiece = sink.firstPiece;

  // Gives nothing when the chosen piece cannot be opened. A second run adds to sink.shown, so a
  // test that runs twice clears it in between.
  std::optional<PieceSetInfo> Run(const std::string& chosen) {
    // As the page does: the earlier set's piece is let go first.
    firstPiece.reset();
    return DiscoverPieceSet({.files = files, .chosenPath = chosen, .reporter = recorder, .sink = sink});
  }
};

struct CountCase {
  std::vector<std::string> names;  // created with 100 bytes each
  std::uint64_t count;
};
// Prints a case as its names and the expected count, such as "a.001 a.003 -> 1".
void PrintTo(const CountCase& c, std::ostream* os) {
  for (const auto& n : c.names) *os << n << ' ';
  *os << "-> " << c.count;
}

class DiscoveryCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(DiscoveryCount, CountsFromPieceTwoToTheFirstGap) {
  TempDir dir;
  for (const auto& n : GetParam().names) WriteFile(dir / n, PatternBytes(100));
  Discovery d;
  // Piece 1 is the chosen one in each case, so the count starts at 1. With 1, 2, 3 and 5 present
  // it ends at 3 and the total is 300; piece 5 adds nothing.
  auto info = d.Run(dir / "a.001");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->count, GetParam().count);
  EXPECT_EQ(info->total, 100 * GetParam().count);
}

INSTANTIATE_TEST_SUITE_P(
    Sets, DiscoveryCount,
    ::testing::Values(CountCase{{"a.001", "a.002", "a.003", "a.005"}, 3},  // the gap stops it
                      CountCase{{"a.001"}, 1},
                      CountCase{{"a.001", "a.003"}, 1},
                      // Another title's pieces and a name file are not counted.
                      CountCase{{"a.001", "a.002", "b.003", "a.duv"}, 2}), PrintedName());

TEST(Discovery, FolderOfThePieceNumberIsNamedAsUnusable) {
  TempDir dir;
  WriteFile(dir / "a.001", "x");
  // A folder takes the name of piece 2, so the name exists but cannot be read as a piece.
  fs::create_directory(PathOf(dir / "a.002"));
  Discovery d;
  auto info = d.Run(dir / "a.001");
  ASSERT_TRUE(info);
  // A fault in the set does not make discovery fail: the information still comes back, with the
  // fault in problem.
  ASSERT_TRUE(info->problem);
  EXPECT_EQ(info->problem->name, "a.002") << Words(*info->problem);
}

// A set of thousands of pieces is looked at several pieces at once: what it
// finds must be what one look after another would, wherever in the set the
// fault is (near the start, at block and thread boundaries, past the end).
TEST(DiscoveryLongSet, FindsTheCountAndTheFirstFaultWhereverItIs) {
#if defined(_WIN32)
  // Each look opens the file there, and under Wine slowly: enough pieces for
  // two threads.
  constexpr std::uint64_t kPieces = 4200;
#else
  constexpr std::uint64_t kPieces = 9000;
#endif
  // The last piece is shorter than the rest, as in a real split, and that alone is no fault. For
  // 9000 pieces the total is 8999 * 3 + 1 = 26998.
  constexpr std::uint64_t kLength = 3, kLastLength = 1;
  // Where the faults go: near the start, in the middle, on either side of a
  // block of looks, next to the end.
  constexpr std::uint64_t kChosen = kPieces * 2 / 3, kGap = kPieces * 41 / 100, kLonger = kPieces / 2,
                          kFolder = kPieces * 91 / 100 + 1;
  TempDir dir;
  // Also puts a piece back after a change, since writing it again restores its length.
  const auto write = [&](std::uint64_t k, std::uint64_t length) {
    WriteFile(dir / PieceName("a", k), std::string(length, 'x'));
  };
  // Writing thousands of files is slow, so the set is made once and each case below changes it and
  // changes it back.
  for (std::uint64_t k = 1; k <= kPieces; ++k) write(k, k == kPieces ? kLastLength : kLength);
  const auto path = [&](std::uint64_t k) { return PathOf(dir / PieceName("a", k)); };
  // The sum of pieces 1..count as the set was written.
  const auto totalOf = [&](std::uint64_t count) {
    // A count short of the whole set leaves out the short last piece, so its pieces are all of
    // full length: 3689 pieces give 11067.
    return count == kPieces ? (kPieces - 1) * kLength + kLastLength : count * kLength;
  };
  struct Change {
    const char* what;
    std::uint64_t chosen;
    // All cases share one folder, so undo has to restore exactly what make changed, or the next
    // case starts from a faulty set.
    std::function<void()> make, undo;
    std::uint64_t count;
    std::optional<std::uint64_t> total;  // none where a folder stands among the pieces
    // Nothing here means that no problem may be found.
    std::optional<Said> said;
    // Read only when said is set; the cases without a fault put 0.
    std::uint64_t named;  // the piece the fault names
  };
  // With 9000 pieces the missing one is 3690, so the count is 3689; the longer one is 4500 and the
  // folder 8191. A missing piece ends the count before it, while a folder or a wrong length is
  // counted and named as the fault. A file numbered 100000 leaves the count at 9000 but shows that
  // the set goes on, so 9001 is reported as missing.
  const std::vector<Change> changes = {
      {"none", 1, [] {}, [] {}, kPieces, totalOf(kPieces), std::nullopt, 0},
      {"chosen in the middle", kChosen, [] {}, [] {}, kPieces, totalOf(kPieces), std::nullopt, 0},
      {"a piece missing", 1, [&] { fs::remove(path(kGap)); }, [&] { write(kGap, kLength); }, kGap - 1,
       totalOf(kGap - 1), Said::PieceMissing, kGap},
      {"the piece before the last missing", 1, [&] { fs::remove(path(kPieces - 1)); },
       [&] { write(kPieces - 1, kLength); }, kPieces - 2, totalOf(kPieces - 2), Said::PieceMissing, kPieces - 1},
      {"a folder among the pieces", 1,
       [&] {
         // The file has to go first, as a folder cannot be created under a name already taken.
         fs::remove(path(kFolder));
         fs::create_directory(path(kFolder));
       },
       [&] {
         fs::remove(path(kFolder));
         write(kFolder, kLength);
       },
       kPieces, std::nullopt, Said::NotRegular, kFolder},
      {"a piece longer", 1, [&] { write(kLonger, kLength + 1); }, [&] { write(kLonger, kLength); }, kPieces,
       totalOf(kPieces) + 1, Said::LengthMismatch, kLonger},
      {"piece 2 shorter", 1, [&] { write(2, kLength - 1); }, [&] { write(2, kLength); }, kPieces,
       totalOf(kPieces) - 1, Said::LengthMismatch, 2},
      {"a piece far past the end", 1, [&] { write(100000, 1); }, [&] { fs::remove(path(100000)); }, kPieces,
       totalOf(kPieces), Said::PieceMissing, kPieces + 1},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    c.make();
    Discovery d;
    const auto info = d.Run(dir / PieceName("a", c.chosen));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->count, c.count);
    // One length for each piece counted, even where a folder stands among them.
    EXPECT_EQ(info->lengths.size(), c.count);
    if (c.total) {
      EXPECT_EQ(info->total, *c.total);
    }
    if (c.said) {
      ASSERT_TRUE(info->problem);
      EXPECT_EQ(info->problem->what, *c.said) << Words(*info->problem);
      EXPECT_EQ(info->problem->name, PieceName("a", c.named));
    } else {
      EXPECT_FALSE(info->problem) << Words(*info->problem);
    }
    // The chosen piece is still held open at this point, and none of the changes touches it. A
    // failed ASSERT above returns before the undo, but it also ends the whole test, so no later
    // case meets the changed folder.
    c.undo();
  }
}

struct TotalCase {
  std::vector<std::uint64_t> lengths;
  std::uint64_t total;
  std::uint64_t kb;
};
void PrintTo(const TotalCase& c, std::ostream* os) {
  for (auto n : c.lengths) *os << n << ' ';
  *os << "-> " << c.total;
}

class DiscoveryTotal : public ::testing::TestWithParam<TotalCase> {};

TEST_P(DiscoveryTotal, TotalIsTheSumOfThePiecesAndItsKBIsTruncated) {
  TempDir dir;
  const auto& c = GetParam();
  for (std::size_t k = 0; k < c.lengths.size(); ++k) {
    // The index starts at 0 and piece numbers at 1, so the first length goes to a.001.
    WriteFile(dir / PieceName("a", k + 1), PatternBytes(c.lengths[k], static_cast<std::uint32_t>(k)));
  }
  Discovery d;
  auto info = d.Run(dir / "a.001");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->total, c.total);
  // The shift divides by 1024 and drops the rest: 2348 bytes are 2 KB with 300 left over.
  EXPECT_EQ(info->total >> 10, c.kb);
  // The total is the third call, after path and count. With fewer entries at() throws instead of
  // reading past the end.
  EXPECT_EQ(d.sink.shown.at(2), "total " + std::to_string(c.total));
}

// Empty pieces are part of a set as well: one at the end adds nothing to the total, and one that
// stands alone gives 0.
INSTANTIATE_TEST_SUITE_P(Sets, DiscoveryTotal,
                         ::testing::Values(TotalCase{{10240}, 10240, 10},
                                           TotalCase{{1024, 1024, 300}, 2348, 2},
                                           TotalCase{{1024, 1024, 0}, 2048, 2},
                                           TotalCase{{0}, 0, 0}), PrintedName());

TEST(Discovery, HandsOverPathCountTotalAndNameInThatOrder) {
  TempDir dir;
  WriteFile(dir / "a.001", PatternBytes(1024));
  WriteFile(dir / "a.002", PatternBytes(1024, 2));
  WriteFile(dir / "a.003", PatternBytes(300, 3));
  // The name file shares the title of the pieces and its content is the name to propose, which is
  // why the proposal is a.txt and not a.
  WriteFile(dir / "a.duv", "a.txt");
  Discovery d;
  auto info = d.Run(dir / "a.001");
  ASSERT_TRUE(info);
  EXPECT_EQ(d.sink.shown, (std::vector<std::string>{"path " + dir / "a.001", "count 3",
                                                     "total 2348", "name a.txt"}));
  EXPECT_EQ(info->chosenPath, dir / "a.001");
  EXPECT_EQ(info->folder, dir.path().string());
  EXPECT_EQ(info->pieceTitle, "a");
  EXPECT_EQ(info->proposedName, "a.txt");
  ASSERT_TRUE(d.firstPiece);
  EXPECT_EQ(d.firstPiece->FullPath(), dir / "a.001");
  // For a sound set nothing goes to the reporter; everything is told through the sink and the
  // returned value.
  EXPECT_TRUE(d.recorder.events.empty());
}

TEST(Discovery, ChoosingTheShortLastPieceStillSumsThePieces) {
  // Taking the chosen piece's length for every piece would give 900.
  TempDir dir;
  WriteFile(dir / "a.001", PatternBytes(1024));
  WriteFile(dir / "a.002", PatternBytes(1024, 2));
  WriteFile(dir / "a.003", PatternBytes(300, 3));
  Discovery d;
  auto info = d.Run(dir / "a.003");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->pieceTitle, "a");
  EXPECT_EQ(info->count, 3u);
  EXPECT_EQ(info->total, 2348u);
  // Despite its name, firstPiece is the piece that was chosen, here the third.
  EXPECT_EQ(d.firstPiece->FullPath(), dir / "a.003");
}

// In the last case the only dot is in the folder's name, so nothing is cut from the file's.
TEST(Discovery, PieceTitleDropsOnlyTheLastExtension) {
  EXPECT_EQ(PieceTitleOf("/x/report.doc.001"), "report.doc");
  EXPECT_EQ(PieceTitleOf("/x/report.001"), "report");
  EXPECT_EQ(PieceTitleOf("/x.y/report"), "report");
}

TEST(Discovery, RelativeChoiceIsShownAsAFullPath) {
  TempDir dir;
  WriteFile(dir / "a.001", "abc");
  // The current folder belongs to the whole process. It is restored right after the run, before
  // any ASSERT can return, so that later tests do not start in a folder that has been removed.
  const auto before = fs::current_path();
  fs::current_path(dir.path());
  Discovery d;
  auto info = d.Run("a.001");
  fs::current_path(before);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->chosenPath, dir / "a.001");
  EXPECT_EQ(d.sink.shown.front(), "path " + dir / "a.001");
}

TEST(Discovery, UnopenableChoiceIsReportedAndTheEarlierPieceIsClosed) {
  TempDir dir;
  WriteFile(dir / "a.001", "abc");
  Discovery d;
  ASSERT_TRUE(d.Run(dir / "a.001"));
  ASSERT_TRUE(d.firstPiece);
  // Drops the entries of the first run, so the check below sees only what the failed one shows.
  d.sink.shown.clear();

  EXPECT_FALSE(d.Run(dir / "b.001"));
  EXPECT_EQ(d.recorder.notified, std::vector<std::string>{"无法打开文件b.001"});
  // Run let the earlier piece go before the attempt, and the failed attempt handed over no new
  // one.
  EXPECT_FALSE(d.firstPiece);
  EXPECT_TRUE(d.sink.shown.empty());
}

TEST(Discovery, PieceHeldByAnotherIsMeasuredWithoutOpeningIt) {
  TempDir dir;
  WriteFile(dir / "a.001", PatternBytes(10));
  WriteFile(dir / "a.002", PatternBytes(10, 2));
  WriteFile(dir / "a.003", PatternBytes(5, 3));
  WriteFile(dir / "a.duv", "a.txt");
  NativeFileService other;
  // Stays open through the discovery below, so a.003 can be measured only without opening it. It
  // still counts in full: 10 + 10 + 5 = 25.
  auto held = other.OpenReadExclusive(dir / "a.003");
  ASSERT_TRUE(held);

  Discovery d;
  auto info = d.Run(dir / "a.001");
  ASSERT_TRUE(info);
  EXPECT_EQ(d.sink.shown, (std::vector<std::string>{"path " + dir / "a.001", "count 3", "total 25",
                                                     "name a.txt"}));
  EXPECT_EQ(info->lengths, (std::vector<std::uint64_t>{10, 10, 5}));
  EXPECT_TRUE(d.firstPiece);
}

TEST(Discovery, AFailedOpenCarriesThePathAndTheReason) {
  TempDir dir;
  SinkRecorder sink;
  NativeFileService files;
  Recorder recorder;
  EXPECT_FALSE(DiscoverPieceSet({.files = files, .chosenPath = dir / "missing.001", .reporter = recorder, .sink = sink}));
  // Reported once, as one value that carries the name, the path and why.
  ASSERT_EQ(recorder.reports.size(), 1u);
  const Report& failed = recorder.reports[0];
  EXPECT_EQ(failed.what, Said::CannotOpen);
  EXPECT_EQ(failed.name, "missing.001");
  ASSERT_TRUE(failed.error);
  EXPECT_EQ(failed.error->path(), dir / "missing.001");
  EXPECT_EQ(failed.error->fault(), FileFault::NotFound);
  EXPECT_EQ(failed.error->reason(), "文件或目录不存在");
  EXPECT_EQ(recorder.notified, std::vector<std::string>{"无法打开文件missing.001"});
}

// The bytes are as they stand in the name file, in GBK or UTF-8; no proposed value means that they
// are refused.
struct NameCase {
  std::string bytes;
  std::optional<std::string> proposed;
};

// Name bytes as printable ASCII, for test names.
std::string Escaped(const std::string& bytes) {
  // An empty name would otherwise leave nothing to see in the printed case.
  if (bytes.empty()) return "(empty)";
  std::string out;
  // The unsigned type matters: where char is signed, 0xB1 would become a negative int and print as
  // FFFFFFB1 instead of B1.
  for (unsigned char c : bytes) {
    // Space falls outside the range and the backslash is excluded, so both come out as hex and a
    // backslash in the result can only begin an escape.
    if (c >= 0x21 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  // Keeps long names short but distinct: 254 and 255 letters n both become twenty of them,
  // followed by a different byte count.
  return out.size() > 40 ? out.substr(0, 20) + "..(" + std::to_string(bytes.size()) + " bytes)" : out;
}

void PrintTo(const NameCase& c, std::ostream* os) { *os << Escaped(c.bytes); }

class NameFileReading : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameFileReading, ProposesOnlyASafeLastComponent) {
  EXPECT_EQ(ProposedNameFromNameFile(GetParam().bytes), GetParam().proposed);
}

// The last component decides, so x/.. is refused for its "..", and /abs/dir/ because nothing
// follows the slash. 254 bytes still pass and 255 do not. Some literals are split in two because a
// hex escape takes in every hex digit after it, so the b in "\x85b" would become part of the
// number. The name with a null byte is given its length, or it would end at "a".
INSTANTIATE_TEST_SUITE_P(
    Names, NameFileReading,
    ::testing::Values(NameCase{"a.txt", "a.txt"},
                      NameCase{"\xB1\xA8\xB8\xE6.doc", "报告.doc"},  // GBK bytes
                      NameCase{"报告\xF0\x9F\x98\x80.doc", "报告\xF0\x9F\x98\x80.doc"},  // UTF-8: no GBK form
                      NameCase{"../../etc/passwd", "passwd"},
                      NameCase{"C:\\docs\\report.doc", "report.doc"},
                      NameCase{"/abs/dir/", std::nullopt},
                      NameCase{"", std::nullopt},
                      NameCase{".", std::nullopt},
                      NameCase{"x/..", std::nullopt},
                      NameCase{"a\nb.txt", std::nullopt},
                      NameCase{std::string("a\0b", 3), std::nullopt},
                      NameCase{"a\xC2\x85" "b", std::nullopt},  // U+0085
                      NameCase{std::string(254, 'n'), std::string(254, 'n')},
                      // GBK bytes that are also valid UTF-8: read the way the writer wrote them.
                      NameCase{"\xC2\xB3\xD1\xB8.txt", "鲁迅.txt"},
                      NameCase{"\xC2\xAC.doc", "卢.doc"},
                      NameCase{"\xC6\xBE\xD6\xA4.pdf", "凭证.pdf"},
                      // Decodes to more than a file name can hold.
                      NameCase{std::string(254, '\xFF'), std::nullopt},
                      // Nothing the user could see or type.
                      NameCase{"   ", std::nullopt},
                      NameCase{"\xA1\xA1 ", std::nullopt},  // ideographic and plain space, in GBK
                      NameCase{"\xE2\x80\xAE" "fdp.exe", std::nullopt},  // U+202E reverses what follows
                      NameCase{"a\xE2\x80\x8B" "b.txt", std::nullopt},   // U+200B
                      NameCase{"a\xE2\x81\xA6" "b.txt", std::nullopt},   // U+2066
                      NameCase{std::string(255, 'n'), std::nullopt}), PrintedName());

TEST(Discovery, GbkNameWhoseSecondByteIsABackslashIsKept) {
  // 縗 is 0xBF 0x5C in GBK: its second byte is a backslash.
  const std::string gbk = EncodeStoredName("縗.txt");
  // Makes sure that the sample really holds a backslash byte; otherwise the next check would prove
  // nothing.
  ASSERT_EQ(gbk.substr(0, 2), "\xBF\x5C");
  // Cutting the raw bytes at the last backslash would leave just ".txt", so the name has to be
  // decoded before its last component is taken.
  EXPECT_EQ(ProposedNameFromNameFile(gbk), "縗.txt");
}

struct NameFileCase {
  std::optional<std::string> nameFile;  // none: no name file
  std::optional<std::string> proposed;  // none: nothing handed over
};
void PrintTo(const NameFileCase& c, std::ostream* os) {
  *os << (c.nameFile ? Escaped(*c.nameFile) : std::string("(no name file)"));
}

class DiscoveryNameFile : public ::testing::TestWithParam<NameFileCase> {};

TEST_P(DiscoveryNameFile, ProposesTheNameFileOrThePieceTitle) {
  TempDir dir;
  WriteFile(dir / "a.001", "abc");
  // Without a value no file is written at all, which is a different case from an empty name file.
  if (GetParam().nameFile) WriteFile(dir / "a.duv", *GetParam().nameFile);
  Discovery d;
  auto info = d.Run(dir / "a.001");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->proposedName, GetParam().proposed);
  // The single piece holds "abc", hence count 1 and total 3. The name entry is expected only when
  // there is a proposal.
  std::vector<std::string> expected{"path " + dir / "a.001", "count 1", "total 3"};
  if (GetParam().proposed) expected.push_back("name " + *GetParam().proposed);
  EXPECT_EQ(d.sink.shown, expected);
}

// A usable name is proposed as read, and one that is refused gives way to the piece title "a". An
// empty name file hands over an empty name, although reading empty bytes on their own gives
// nothing. With no name file the sink gets no name call.
INSTANTIATE_TEST_SUITE_P(Names, DiscoveryNameFile,
                         ::testing::Values(NameFileCase{"a.txt", "a.txt"},
                                           NameFileCase{std::string(300, 'n'), "a"},
                                           NameFileCase{"", ""},
                                           NameFileCase{"sub/../../x.bin", "x.bin"},
                                           NameFileCase{"\xB1\xA8\xB8\xE6.doc", "报告.doc"},
                                           NameFileCase{"\xC2\xB3\xD1\xB8.txt", "鲁迅.txt"},
                                           NameFileCase{std::string(254, '\xFF'), "a"},
                                           NameFileCase{"\xE2\x80\xAE" "fdp.exe", "a"},
                                           NameFileCase{std::nullopt, std::nullopt}), PrintedName());

}  // namespace
}  // namespace fendrill::test
