#include "split.h"

#include <cerrno>
#include <cstdlib>
#include <gtest/gtest.h>

#include <map>

#include "checksum_file.h"
#include "engine_texts.h"
#include "hash_pool.h"
#include "copy.h"
#include "paths.h"
#include "piece_set.h"
#include "set_writer.h"
#include "test_support.h"

namespace fendrill {
namespace {

// The system's own codes for a full disk and a file not open for writing.
#if defined(_WIN32)
constexpr int kDiskFull = 112;          // ERROR_DISK_FULL
constexpr int kNotOpenForWriting = 6;   // ERROR_INVALID_HANDLE
#else
constexpr int kDiskFull = ENOSPC;
constexpr int kNotOpenForWriting = EBADF;
#endif

using test::PathOf;
using test::ListFolder;
using test::PatternBytes;
using test::ReadFile;
using test::WriteFile;

std::string T(std::string_view t) { return std::string(t); }

class SplitTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  test::FixedClockFiles files;
  test::Recorder ui;
  std::unique_ptr<OpenFile> source;
  SplitOutcome summary;
  SilentProgress silent;

  // Writes a source of `size` pattern bytes named `name` and opens it as the
  // page does.
  std::string MakeSource(const std::string& name, std::uint64_t size, std::uint32_t seed = 1) {
    source.reset();
    std::string bytes = PatternBytes(size, seed);
    WriteFile(dir / name, bytes);
    source = files.OpenReadExclusive(dir / name);
    EXPECT_NE(source, nullptr);
    return bytes;
  }

  OperationOutcome Split(const std::string& name, std::uint32_t value, int unit, bool batch = false,
                         bool progress = true) {
    SplitRequest r{.files = files,
                   .source = *source,
                   .sourceName = name,
                   .pieceSize = PieceSizeBytes(value, unit),
                   .createBatch = batch,
                   .progress = progress ? static_cast<ProgressSink&>(ui) : silent,
                   .reporter = ui,
                   .log = ui,
                   .clock = &files};
    summary = SplitFile(r);
    // As the page does: a finished split lets the source go.
    if (summary == OperationOutcome::Finished) source.reset();
    return summary;
  }

  std::string Folder(const std::string& name) { return dir / (name + "子文件"); }
  std::string Piece(const std::string& name, std::uint64_t k) {
    return test::JoinedPath(Folder(name), PieceName(name, k));
  }
};

TEST_F(SplitTest, PiecesHoldConsecutiveSlicesAndTheNameFileTheSourceName) {
  const std::string bytes = MakeSource("data.bin", 2500);
  ASSERT_EQ(Split("data.bin", 1024, kUnitByte), OperationOutcome::Finished);
  EXPECT_EQ(ListFolder(Folder("data.bin")),
            (std::vector<std::string>{"data.bin.001", "data.bin.002", "data.bin.003", "data.bin.duv",
                                      "data.bin.sha256"}));
  EXPECT_EQ(ReadFile(Piece("data.bin", 1)), bytes.substr(0, 1024));
  EXPECT_EQ(ReadFile(Piece("data.bin", 2)), bytes.substr(1024, 1024));
  EXPECT_EQ(ReadFile(Piece("data.bin", 3)), bytes.substr(2048));
  EXPECT_EQ(ReadFile(Folder("data.bin") + "/data.bin.duv"), "data.bin");
  EXPECT_EQ(ui.informed, (std::vector<std::string>{"分割成功"}));
}

TEST_F(SplitTest, PieceCountsAndSizesOverATableOfSourcesAndPieceSizes) {
  struct Case {
    std::uint64_t sourceSize;
    std::uint32_t value;
    int unit;
    std::uint64_t pieces;
    std::uint64_t lastSize;
  } cases[] = {
      {2500, 1024, kUnitByte, 3, 452},
      {2048, 1024, kUnitByte, 3, 0},       // exact multiple: an empty last piece
      {3072, 1, kUnitKB, 4, 0},
      {5000, 5000, kUnitByte, 2, 0},       // piece size equal to the source
      {3 << 20, 1, kUnitMB, 4, 0},
      {1999, 1, kUnitByte, 2000, 0},       // 1 is not below 1999 / 1000
      {1000999, 1000, kUnitByte, 1001, 999},
      {2000000, 2000, kUnitByte, 1001, 0}, // the smallest size accepted
      {7, 3, 99, 3, 1},                    // an unknown unit counts as bytes
      {1234567, 300000, kUnitByte, 5, 34567},  // pieces past one copy buffer, off its boundaries
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.sourceSize << " bytes / " << c.value << " unit " << c.unit);
    const std::string name = "s" + std::to_string(c.sourceSize) + "_" + std::to_string(c.unit);
    const std::string bytes = MakeSource(name, c.sourceSize, static_cast<std::uint32_t>(c.sourceSize));
    ui = {};
    ASSERT_EQ(Split(name, c.value, c.unit, true, false), OperationOutcome::Finished);
    EXPECT_EQ(summary.pieceCount, c.pieces);
    EXPECT_TRUE(summary.bytesAddUp);
    // Pieces, .duv, .sha256, and the .bat while its line fits the interpreter.
    EXPECT_EQ(summary.selfMergeWritten, c.pieces < 500);
    EXPECT_EQ(ListFolder(Folder(name)).size(), c.pieces + 2 + (summary.selfMergeWritten ? 1 : 0));
    EXPECT_EQ(std::filesystem::file_size(PathOf(Piece(name, c.pieces))), c.lastSize);
    EXPECT_FALSE(std::filesystem::exists(PathOf(Piece(name, c.pieces + 1))));
    std::string joined;
    for (std::uint64_t k = 1; k <= c.pieces; ++k) joined += ReadFile(Piece(name, k));
    EXPECT_EQ(joined, bytes);
    ASSERT_EQ(ui.records.size(), 1u);
    EXPECT_EQ(ui.records[0].second,
              "分割" + (dir / name) + "\t生成子文件" + std::to_string(c.pieces) + "个");
  }
}

TEST_F(SplitTest, RefusalsShowTheirTextAndWriteNothing) {
  struct Case {
    std::uint64_t sourceSize;
    std::string field;
    int unit;
    std::string_view message;
  } cases[] = {
      {5000, "0", kUnitKB, texts::kSplitSizeZero},
      {5000, "0", kUnitMB, texts::kSplitSizeZero},
      {5000, "", kUnitByte, texts::kSplitSizeZero},
      {5000, "3000000000", kUnitByte, texts::kSplitSizeZero},  // above 2 147 483 647 reads as 0
      {10, "1", kUnitKB, texts::kSplitPieceLarger},
      {0, "1", kUnitByte, texts::kSplitPieceLarger},             // an empty source
      {0, "1", kUnitMB, texts::kSplitPieceLarger},
      {2000000, "1999", kUnitByte, texts::kSplitTooManyPieces},
      {5000, "4097", kUnitMB, texts::kSplitPieceLarger},         // not 1 MB after wrapping
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.sourceSize << " bytes / '" << c.field << "' unit " << c.unit);
    MakeSource("f.bin", c.sourceSize);
    ui = {};
    EXPECT_EQ(Split("f.bin", ReadPieceSizeField(c.field), c.unit), OperationOutcome::Refused);
    EXPECT_EQ(ui.events, (std::vector<std::string>{"Notify " + T(c.message)}));
    EXPECT_FALSE(std::filesystem::exists(PathOf(Folder("f.bin"))));
    EXPECT_NE(source, nullptr) << "a refused split keeps the source open";
  }
}

TEST_F(SplitTest, PieceSizeFieldAndUnitsReadAsTheWindowReadsThem) {
  struct Case {
    const char* text;
    std::uint32_t value;
  } fields[] = {{"", 0}, {"abc", 0}, {"12x", 0}, {"-5", 0}, {"0", 0}, {"700", 700}, {" 64 ", 64},
                {"2147483647", 2147483647u}, {"2147483648", 0}, {"99999999999999999999", 0}};
  for (const auto& f : fields) EXPECT_EQ(ReadPieceSizeField(f.text), f.value) << f.text;

  // Worked out in 64 bits: 4096 MB is 4 GiB, not 0, and 4097 MB is not 1 MB.
  EXPECT_EQ(PieceSizeBytes(4096, kUnitMB), 4ull << 30);
  EXPECT_EQ(PieceSizeBytes(4097, kUnitMB), 4097ull << 20);
  EXPECT_EQ(PieceSizeBytes(2147483647u, kUnitKB), 2147483647ull << 10);
  EXPECT_EQ(PieceSizeBytes(700, kUnitByte), 700u);
  EXPECT_EQ(PieceSizeBytes(700, 5), 700u);
}

TEST_F(SplitTest, ProgressMessagesAndRecordComeInTheirOrder) {
  MakeSource("five.bin", 5 * 1024);
  ASSERT_EQ(Split("five.bin", 1, kUnitKB), OperationOutcome::Finished);
  std::vector<std::string> expected = {"Show", "SetText 正在分割...", "SetRange 5", "SetPos 1"};
  for (int k = 1; k <= 6; ++k) {
    expected.push_back("SetText 正在分割生成 five.bin.00" + std::to_string(k));
    expected.push_back("SetPos " + std::to_string(k));
  }
  expected.push_back("Inform 分割成功 | Fendrill");
  expected.push_back("Hide");
  expected.push_back("Append 分割" + (dir / "five.bin") + "\t生成子文件6个");
  EXPECT_EQ(ui.events, expected);
  ASSERT_EQ(ui.records.size(), 1u);
  EXPECT_EQ(ui.records[0].first, "2004年01月09日07:05:03");
  EXPECT_GE(ui.repaints, 7u);
}

TEST_F(SplitTest, WithoutProgressTheDisplayIsNeverTouched) {
  MakeSource("quiet.bin", 3000);
  ASSERT_EQ(Split("quiet.bin", 1, kUnitKB, false, false), OperationOutcome::Finished);
  EXPECT_EQ(ui.events, (std::vector<std::string>{"Inform 分割成功 | Fendrill",
                                                 "Append 分割" + (dir / "quiet.bin") + "\t生成子文件3个"}));
  EXPECT_EQ(ui.repaints, 0u);
}

TEST_F(SplitTest, SelfMergeFileHoldsOneLineNamingEveryPieceInOrder) {
  MakeSource("R&D 100%.txt", 2048);
  ASSERT_EQ(Split("R&D 100%.txt", 1, kUnitKB, true), OperationOutcome::Finished);
  EXPECT_EQ(ReadFile(Folder("R&D 100%.txt") + "/R&D 100%.txt.bat"),
            R"(copy "R&D 100%%.txt.001"/b+"R&D 100%%.txt.002"/b+"R&D 100%%.txt.003"/b "R&D 100%%.txt")");
  EXPECT_TRUE(summary.selfMergeWritten);
}

TEST_F(SplitTest, ChineseNamesAreStoredAsGbk) {
  MakeSource("报告.doc", 3000);
  ASSERT_EQ(Split("报告.doc", 1, kUnitKB, true), OperationOutcome::Finished);
  const std::string gbk = "\xB1\xA8\xB8\xE6.doc";
  EXPECT_EQ(ReadFile(Folder("报告.doc") + "/报告.doc.duv"), gbk);
  EXPECT_EQ(ReadFile(Folder("报告.doc") + "/报告.doc.bat"),
            "copy \"" + gbk + ".001\"/b+\"" + gbk + ".002\"/b+\"" + gbk + ".003\"/b \"" + gbk + "\"");
}

TEST_F(SplitTest, NameTheInterpreterCannotQuoteGetsNoSelfMergeFileButTheSplitGoesOn) {
#if defined(_WIN32)
  GTEST_SKIP() << "a file name on Windows cannot hold a double quote";
#endif
  const std::string name = "say \"hi\".txt";
  MakeSource(name, 3000);
  ASSERT_EQ(Split(name, 1, kUnitKB, true), OperationOutcome::Finished);
  EXPECT_FALSE(std::filesystem::exists(PathOf(Folder(name) + "/" + name + ".bat")));
  EXPECT_FALSE(summary.selfMergeWritten);
  EXPECT_EQ(ui.notified, (std::vector<std::string>{T(texts::kSelfMergeUnsafeName)}));
  EXPECT_EQ(ui.informed, (std::vector<std::string>{"分割成功"}));
  EXPECT_EQ(ListFolder(Folder(name)).size(), 5u);  // three pieces, the name file, the checksums
}

TEST_F(SplitTest, ALineTooLongForTheInterpreterGetsNoSelfMergeFileAndSaysSo) {
  // 600 pieces of "long-name.bin.NNN": the line passes 8191 characters.
  MakeSource("long-name.bin", 600 * 10 - 1);
  ASSERT_EQ(Split("long-name.bin", 10, kUnitByte, true), OperationOutcome::Finished);
  EXPECT_FALSE(std::filesystem::exists(PathOf(Folder("long-name.bin") + "/long-name.bin.bat")));
  EXPECT_FALSE(summary.selfMergeWritten);
  EXPECT_EQ(ui.notified, (std::vector<std::string>{T(texts::kSelfMergeTooLong)}));
  EXPECT_EQ(ui.informed, (std::vector<std::string>{"分割成功"}));
  // Just under the limit the file is written, exactly as long as its line.
  MakeSource("s.bin", 400 * 10 - 1);
  ui = {};
  ASSERT_EQ(Split("s.bin", 10, kUnitByte, true), OperationOutcome::Finished);
  EXPECT_TRUE(summary.selfMergeWritten);
  EXPECT_LE(std::filesystem::file_size(PathOf(Folder("s.bin") + "/s.bin.bat")), kLongestCommandLine);
  EXPECT_TRUE(ui.notified.empty());
}

TEST_F(SplitTest, NamesWhoseGbkBytesAreAlsoUtf8ComeBackAsTheyWere) {
  for (const char* n : {"鲁迅.txt", "卢.doc", "凭证.pdf", "报告.doc"}) {
    const std::string name = n;
    SCOPED_TRACE(name);
    MakeSource(name, 3000);
    ASSERT_EQ(Split(name, 1, kUnitKB), OperationOutcome::Finished);
    EXPECT_EQ(ReadFile(Folder(name) + "/" + name + ".duv"), EncodeStoredName(name));
    test::HoldingSink sink;
    const auto info = DiscoverPieceSet({.files = files, .chosenPath = Piece(name, 1), .reporter = ui, .sink = sink});
    ASSERT_TRUE(info);
    EXPECT_EQ(info->proposedName, name);
  }
}

TEST_F(SplitTest, ResplittingRemovesStalePiecesOfTheEarlierSet) {
  MakeSource("x.bin", 5000, 1);
  ASSERT_EQ(Split("x.bin", 1000, kUnitByte, true), OperationOutcome::Finished);  // .001-.006 and .bat
  // Past a gap it still belongs to the title's older set: left there, it
  // would keep every later set of the title refused as incomplete.
  WriteFile(Folder("x.bin") + "/x.bin.009", "beyond a gap");
  const std::string second = MakeSource("x.bin", 2500, 2);
  ASSERT_EQ(Split("x.bin", 1000, kUnitByte), OperationOutcome::Finished);
  // Without the cleanup .004-.006 of the first split would stay and a merge
  // would append them to the new file.
  EXPECT_EQ(ListFolder(Folder("x.bin")),
            (std::vector<std::string>{"x.bin.001", "x.bin.002", "x.bin.003", "x.bin.duv", "x.bin.sha256"}));
  std::string joined;
  for (int k = 1; std::filesystem::exists(PathOf(Piece("x.bin", k))); ++k) joined += ReadFile(Piece("x.bin", k));
  EXPECT_EQ(joined, second);
}

TEST_F(SplitTest, WorksOnFullPathsAndLeavesTheCurrentDirectoryAlone) {
  test::TempDir elsewhere;
  const auto before = std::filesystem::current_path();
  std::filesystem::current_path(elsewhere.path());
  MakeSource("data.bin", 2500);
  EXPECT_EQ(Split("data.bin", 1, kUnitKB), OperationOutcome::Finished);
  EXPECT_EQ(std::filesystem::current_path(), elsewhere.path());
  EXPECT_TRUE(ListFolder(elsewhere.path().string()).empty());
  EXPECT_EQ(ListFolder(Folder("data.bin")).size(), 5u);
  EXPECT_EQ(summary.folder, Folder("data.bin"));
  std::filesystem::current_path(before);
}

TEST_F(SplitTest, AFileInTheWayOfThePiecesFolderStopsTheSplitBeforeAnythingIsWritten) {
  test::TempDir elsewhere;
  const auto before = std::filesystem::current_path();
  std::filesystem::current_path(elsewhere.path());
  MakeSource("data.bin", 2500);
  WriteFile(Folder("data.bin"), "an unrelated file");
  try {
    Split("data.bin", 1, kUnitKB);
    ADD_FAILURE() << "expected the file layer's error";
  } catch (const FileError& e) {
    EXPECT_EQ(e.path(), Folder("data.bin"));
  }
  std::filesystem::current_path(before);
  // Nothing went into the current directory or next to the source instead.
  EXPECT_TRUE(ListFolder(elsewhere.path().string()).empty());
  EXPECT_EQ(ListFolder(dir.path().string()), (std::vector<std::string>{"data.bin", "data.bin子文件"}));
  EXPECT_EQ(ReadFile(Folder("data.bin")), "an unrelated file");
  EXPECT_TRUE(ui.records.empty());
  EXPECT_TRUE(ui.informed.empty());
}

// The real file system, except that the piece named `failAt` cannot be
// written past its first `allowBytes` bytes, as on a full disk.
class FullDiskFiles : public test::FixedClockFiles {
 public:
  std::string failAt;
  std::size_t allowBytes = 0;

  std::unique_ptr<OpenFile> Created(std::unique_ptr<OpenFile> real, const std::string& shown) override {
    if (failAt.empty() || BaseName(shown) != failAt) return real;
    return std::make_unique<Limited>(std::move(real), allowBytes);
  }

 private:
  class Limited : public test::ForwardingFile {
   public:
    Limited(std::unique_ptr<OpenFile> f, std::size_t allow) : ForwardingFile(std::move(f)), allow_(allow) {}
    void Write(std::span<const char> b) override {
      if (b.size() > allow_) {
        inner().Write(b.first(allow_));
        ThrowFileError(FullPath(), kDiskFull);
      }
      allow_ -= b.size();
      inner().Write(b);
    }

   private:
    std::size_t allow_;
  };
};

TEST_F(SplitTest, AFailedWriteRemovesThePartialSetAndAFurtherStartBeginsAgain) {
  FullDiskFiles full;
  full.failAt = "big.bin.003";
  full.allowBytes = 100;
  const std::string bytes = PatternBytes(5000);
  WriteFile(dir / "big.bin", bytes);
  source = full.OpenReadExclusive(dir / "big.bin");
  SplitRequest r{.files = full, .source = *source, .sourceName = "big.bin", .pieceSize = 1000, .createBatch = true,
                 .progress = ui, .reporter = ui, .log = ui};
  try {
    SplitFile(r);
    ADD_FAILURE() << "expected the file layer's error";
  } catch (const FileError& e) {
    EXPECT_EQ(e.fault(), FileFault::NoSpace);
    EXPECT_EQ(e.path(), Piece("big.bin", 3));
  }
  // No piece that could pass for part of a complete set is left.
  EXPECT_FALSE(std::filesystem::exists(PathOf(Folder("big.bin"))));
  EXPECT_TRUE(ui.informed.empty());
  EXPECT_TRUE(ui.records.empty());
  ASSERT_NE(source, nullptr) << "the source stays chosen";
#if defined(_WIN32)
  // Held exclusively, the source is read back through its holder.
  std::string back(bytes.size() + 1, '\0');
  source->Rewind();
  back.resize(source->Read(back));
  EXPECT_EQ(back, bytes);
#else
  EXPECT_EQ(ReadFile(dir / "big.bin"), bytes);
#endif

  // The disk has room again: the same start reads the source from its start.
  full.failAt.clear();
  ui = {};
  ASSERT_EQ(SplitFile(r), OperationOutcome::Finished);
  std::string joined;
  for (int k = 1; k <= 6; ++k) joined += ReadFile(Piece("big.bin", k));
  EXPECT_EQ(joined, bytes);
  EXPECT_EQ(ui.informed, (std::vector<std::string>{"分割成功"}));
}

// A second split of the same file that fails midway leaves the older set
// exactly as it was, name file, self-merge file and checksums included.
TEST_F(SplitTest, AFailedResplitLeavesTheOlderSetWhole) {
  const std::string bytes = PatternBytes(5000, 7);
  WriteFile(dir / "old.bin", bytes);
  source = files.OpenReadExclusive(dir / "old.bin");
  SplitRequest first{.files = files, .source = *source, .sourceName = "old.bin", .pieceSize = 1000, .createBatch = true,
                     .progress = silent, .reporter = ui, .log = ui};
  ASSERT_EQ(SplitFile(first), OperationOutcome::Finished);
  std::map<std::string, std::string> before;
  for (const auto& name : ListFolder(Folder("old.bin"))) before[name] = ReadFile(Folder("old.bin") + "/" + name);
  ASSERT_EQ(before.size(), 9u);  // six pieces, name file, self-merge file, checksums

  source.reset();
  FullDiskFiles full;
  full.failAt = "old.bin.003";
  full.allowBytes = 100;
  source = full.OpenReadExclusive(dir / "old.bin");
  SplitRequest second{.files = full, .source = *source, .sourceName = "old.bin", .pieceSize = 700, .createBatch = true,
                      .progress = silent, .reporter = ui, .log = ui};
  EXPECT_THROW(SplitFile(second), FileError);
  std::map<std::string, std::string> after;
  for (const auto& name : ListFolder(Folder("old.bin"))) after[name] = ReadFile(Folder("old.bin") + "/" + name);
  EXPECT_EQ(after, before);
}

TEST_F(SplitTest, AFailureInsideAnExistingFolderKeepsTheFolderAndWhatWasNotOurs) {
  FullDiskFiles full;
  WriteFile(dir / "k.bin", PatternBytes(3000));
  std::filesystem::create_directory(PathOf(Folder("k.bin")));
  WriteFile(Folder("k.bin") + "/notes.txt", "mine");
  full.failAt = "k.bin.duv";
  source = full.OpenReadExclusive(dir / "k.bin");
  SplitRequest r{.files = full, .source = *source, .sourceName = "k.bin", .pieceSize = PieceSizeBytes(1, kUnitKB), .createBatch = false,
                 .progress = silent, .reporter = ui, .log = ui};
  EXPECT_THROW(SplitFile(r), FileError);
  EXPECT_EQ(ListFolder(Folder("k.bin")), (std::vector<std::string>{"notes.txt"}));
}

TEST_F(SplitTest, PieceSizesMadeOfAShrinkingSourceDoNotAddUpAndSaySo) {
  // The length is taken when the split starts; a source cut short while it
  // is being read ends early and the byte check catches it.
  const std::string bytes = MakeSource("shrink.bin", 3000);
  // Before the split: the checks refuse it. (Held exclusively, the source
  // can be cut only by its holder on Windows.)
  source.reset();
  std::filesystem::resize_file(PathOf(dir / "shrink.bin"), 0);
  source = files.OpenReadExclusive(dir / "shrink.bin");
  EXPECT_EQ(Split("shrink.bin", 1, kUnitKB), OperationOutcome::Refused);

  class Lying : public test::ForwardingFile {
   public:
    using ForwardingFile::ForwardingFile;
    std::uint64_t Length() const override { return inner().Length() + 500; }
  };
  source.reset();
  WriteFile(dir / "shrink.bin", bytes);
  source = std::make_unique<Lying>(files.OpenReadExclusive(dir / "shrink.bin"));
  ui = {};
  ASSERT_EQ(Split("shrink.bin", 1, kUnitKB, true), OperationOutcome::Finished);
  EXPECT_FALSE(summary.bytesAddUp);
  EXPECT_EQ(ui.informed, (std::vector<std::string>{"分割未成功"}));
  ASSERT_EQ(ui.records.size(), 1u) << "an unsuccessful split is still recorded";
  EXPECT_EQ(ui.records[0].second, "分割" + (dir / "shrink.bin") + "\t生成子文件3个");
  // Pieces that do not add up to the source are no set of it: nothing is
  // placed, and the folder this split made goes again.
  EXPECT_FALSE(std::filesystem::exists(PathOf(Folder("shrink.bin"))));
}

// A source that reports more than 4 GiB without holding it on disk: reads
// produce zeros, and pieces only count what they are given.
class HugeFiles : public test::FixedClockFiles {
 public:
  std::uint64_t sourceLength = 0;
  std::size_t largestRead = 0;
  std::vector<std::pair<std::string, std::uint64_t>> pieces;

  class Zeros : public OpenFile {
   public:
    Zeros(HugeFiles& owner, std::string path) : owner_(owner), path_(std::move(path)) {}
    std::size_t Read(std::span<char> b) override {
      owner_.largestRead = std::max(owner_.largestRead, b.size());
      std::uint64_t n = std::min<std::uint64_t>(b.size(), owner_.sourceLength - pos_);
      pos_ += n;
      return static_cast<std::size_t>(n);
    }
    void Write(std::span<const char>) override { ThrowFileError(path_, kNotOpenForWriting); }
    std::uint64_t Length() const override { return owner_.sourceLength; }
    void Rewind() override { pos_ = 0; }
    const std::string& FullPath() const override { return path_; }

   private:
    HugeFiles& owner_;
    std::string path_;
    std::uint64_t pos_ = 0;
  };

  class Counter : public OpenFile {
   public:
    Counter(HugeFiles& owner, std::string path) : owner_(owner), path_(std::move(path)) {
      owner_.pieces.emplace_back(BaseName(path_), 0);
      index_ = owner_.pieces.size() - 1;
    }
    std::size_t Read(std::span<char>) override { return 0; }
    void Write(std::span<const char> b) override { owner_.pieces[index_].second += b.size(); }
    std::uint64_t Length() const override { return owner_.pieces[index_].second; }
    void Rewind() override {}
    const std::string& FullPath() const override { return path_; }

   private:
    HugeFiles& owner_;
    std::string path_;
    std::size_t index_;
  };

  // A real, empty file, so that the set can be put in place; the bytes are
  // only counted.
  std::unique_ptr<OpenFile> Created(std::unique_ptr<OpenFile> real, const std::string& shown) override {
    // The set writer's marker is no file of the set.
    if (BaseName(shown) == PlacingMarkerName("huge.img")) return real;
    return std::make_unique<Counter>(*this, shown);
  }
};

TEST_F(SplitTest, SourcesAndPiecesPast4GiBAreSizedIn64Bits) {
  struct Case {
    std::uint32_t value;
    std::vector<std::uint64_t> sizes;
  } cases[] = {
      // 4096 MB is a 4 GiB piece, not a piece size of 0.
      {4096, {4ull << 30, (1ull << 30) + 3}},
      {2048, {2ull << 30, 2ull << 30, (1ull << 30) + 3}},
      {4097, {4097ull << 20, (5ull << 30) + 3 - (4097ull << 20)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    HugeFiles huge;
    huge.sourceLength = (5ull << 30) + 3;
    source = std::make_unique<HugeFiles::Zeros>(huge, dir / "huge.img");
    ui = {};
    SplitRequest r{.files = huge, .source = *source, .sourceName = "huge.img", .pieceSize = PieceSizeBytes(c.value, kUnitMB), .createBatch = false, .writeManifest = false,
                   .progress = ui, .reporter = ui, .log = ui};
    const SplitOutcome s = SplitFile(r);
    ASSERT_EQ(s, OperationOutcome::Finished);
    EXPECT_TRUE(s.bytesAddUp);
    ASSERT_EQ(huge.pieces.size(), c.sizes.size() + 1);  // and the name file
    for (std::size_t k = 0; k < c.sizes.size(); ++k) {
      EXPECT_EQ(huge.pieces[k].first, PieceName("huge.img", k + 1));
      EXPECT_EQ(huge.pieces[k].second, c.sizes[k]);
    }
    EXPECT_EQ(huge.pieces.back().first, "huge.img.duv");
    EXPECT_EQ(ui.informed, (std::vector<std::string>{"分割成功"}));
    // Gigabyte pieces go through a small buffer, never one of the piece size.
    EXPECT_LE(huge.largestRead, kCopyBufferSize);
  }
}

TEST_F(SplitTest, TheSourceIsHeldExclusivelyWhileChosen) {
  MakeSource("held.bin", 3000);
  EXPECT_EQ(files.OpenReadExclusive(dir / "held.bin"), nullptr);
  EXPECT_EQ(files.OpenReadDenyWrite(dir / "held.bin"), nullptr);
  ASSERT_EQ(Split("held.bin", 1, kUnitKB), OperationOutcome::Finished);
  EXPECT_NE(files.OpenReadExclusive(dir / "held.bin"), nullptr) << "released when the split finished";
  // Readers that deny writers share the file with each other.
  auto a = files.OpenReadDenyWrite(Piece("held.bin", 1));
  auto b = files.OpenReadDenyWrite(Piece("held.bin", 1));
  EXPECT_NE(a, nullptr);
  EXPECT_NE(b, nullptr);
}

// GNU split is the peer: cut the same file the same way, the pieces must be
// the same bytes under the same numbers.
TEST_F(SplitTest, PiecesMatchWhatGnuSplitMakesOfTheSameFile) {
  if (std::system("split --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "GNU split not installed";
  struct Case {
    std::uint64_t size;
    std::uint32_t piece;
  } cases[] = {{100000, 7000}, {65536, 4096}, {1 << 20, 100000}, {12345, 12345}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    const std::string name = "peer" + std::to_string(c.size) + ".bin";
    MakeSource(name, c.size, static_cast<std::uint32_t>(c.piece));
    ASSERT_EQ(Split(name, c.piece, kUnitByte, false, false), OperationOutcome::Finished);
    test::TempDir gnu;
    const std::string cmd = "cd '" + gnu.path().string() + "' && split -b " + std::to_string(c.piece) +
                            " -a 3 --numeric-suffixes=1 '" + (dir / name) + "' '" + name + ".'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    auto theirs = ListFolder(gnu.path().string());
    ASSERT_FALSE(theirs.empty());
    std::uint64_t k = 1;
    for (; k <= summary.pieceCount; ++k) {
      const std::string ours = Piece(name, k);
      if (std::filesystem::file_size(PathOf(ours)) == 0) {
        EXPECT_EQ(k, summary.pieceCount) << "only the last piece may be empty";
        continue;
      }
      ASSERT_LE(k, theirs.size());
      EXPECT_EQ(theirs[k - 1], PieceName(name, k));
      EXPECT_EQ(ReadFile(ours), ReadFile(gnu / theirs[k - 1]));
    }
    const std::uint64_t nonEmpty =
        std::filesystem::file_size(PathOf(Piece(name, summary.pieceCount))) == 0 ? summary.pieceCount - 1 : summary.pieceCount;
    EXPECT_EQ(theirs.size(), nonEmpty);
  }
}

// The real file service with its kernel copy declined, as where the copy
// goes through a buffer (tmpfs, Windows).
class BufferedCopyFiles : public test::FixedClockFiles {
 public:
  std::optional<std::uint64_t> CopyFast(OpenFile&, OpenFile&, std::uint64_t, FastCopy) override {
    return std::nullopt;
  }
};

// The checksum file holds each piece's own digest, however its bytes were
// hashed: from the source beside the kernel's copy or beside a buffered
// one, or from the piece behind its writer (a stream, a source with no
// second handle).
TEST_F(SplitTest, TheChecksumFileHoldsTheDigestOfEveryPieceAsWritten) {
  // Bytes read once from a string, with no second handle and no reads at an
  // offset: a pipe as the engine sees it.
  class Stream : public OpenFile {
   public:
    Stream(std::string bytes, std::string path) : bytes_(std::move(bytes)), path_(std::move(path)) {}
    std::size_t Read(std::span<char> b) override {
      const std::size_t n = std::min(b.size(), bytes_.size() - pos_);
      bytes_.copy(b.data(), n, pos_);
      pos_ += n;
      return n;
    }
    void Write(std::span<const char>) override { ThrowFileError(path_, EBADF); }
    std::uint64_t Length() const override { return bytes_.size(); }
    void Rewind() override { pos_ = 0; }
    const std::string& FullPath() const override { return path_; }

   private:
    std::string bytes_;
    std::string path_;
    std::size_t pos_ = 0;
  };
  enum Source { kFile, kBuffered, kStream, kNoSecondHandle };
  const struct Case {
    Source source;
    std::uint64_t size, piece;
    RecoveryRequest recovery = {};
  } cases[] = {
      {kFile, 3000, 1024},
      {kFile, 3072, 1024},  // an empty last piece
      {kFile, (5 << 20) + 3, 1 << 20},
      {kFile, (3 << 20) + 1, 700 << 10},
      {kFile, 1, 1},
      {kBuffered, 3000, 1024},  // pieces smaller than one buffer
      {kBuffered, 3072, 1024},
      {kBuffered, (5 << 20) + 3, 1 << 20},
      {kBuffered, (3 << 20) + 1, 700 << 10},
      {kBuffered, 1, 1},
      // Long pieces, and hashes slowed by the recovery data computed from
      // the same bytes.
      {kBuffered, (13 << 20) + 7, 6 << 20},
      {kBuffered, (13 << 20) + 7, 5 << 20, {RecoveryRequest::Pieces, 2}},
      {kStream, 3000, 1024},
      {kStream, (3 << 20) + 5, 1 << 20},
      {kNoSecondHandle, (2 << 20) + 9, 1 << 19},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "sum" + std::to_string(n++) + ".bin";
    SCOPED_TRACE(name);
    const std::string bytes = MakeSource(name, c.size, static_cast<std::uint32_t>(c.size));
    if (c.source == kStream || c.source == kNoSecondHandle) source = std::make_unique<Stream>(bytes, dir / name);
    ui = {};
    BufferedCopyFiles buffered;
    FileService& service = c.source == kBuffered ? static_cast<FileService&>(buffered) : files;
    SplitRequest r{.files = service, .source = *source, .sourceName = name, .streamed = c.source == kStream,
                   .outputFolder = dir.path().string(), .pieceSize = c.piece, .recovery = c.recovery,
                   .progress = silent, .reporter = ui, .log = ui, .clock = &files};
    summary = SplitFile(r);
    ASSERT_EQ(summary, OperationOutcome::Finished);
    EXPECT_TRUE(summary.bytesAddUp);
    const auto digests = ParseManifest(ReadFile(Folder(name) + "/" + name + ".sha256"), name);
    ASSERT_TRUE(digests);
    ASSERT_EQ(digests->size(), summary.pieceCount);
    std::string joined;
    for (std::uint64_t k = 1; k <= summary.pieceCount; ++k) {
      const std::string piece = ReadFile(Piece(name, k));
      EXPECT_EQ((*digests)[k - 1], Sha256Hex(piece)) << "piece " << k;
      joined += piece;
    }
    EXPECT_EQ(joined, bytes);
    if (c.recovery) {
      EXPECT_FALSE(summary.recoveryFiles.empty());
    }
  }
}

}  // namespace
}  // namespace fendrill
