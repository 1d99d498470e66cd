#include "piece_set.h"

#include <gtest/gtest.h>

namespace fendrill {
namespace {

TEST(PieceNames, NumbersArePaddedToThreeDigitsAndGrowPast999) {
  struct Case {
    std::uint64_t number;
    const char* expected;
  } cases[] = {
      {1, "report.doc.001"}, {2, "report.doc.002"},   {42, "report.doc.042"},
      {999, "report.doc.999"}, {1000, "report.doc.1000"}, {2000, "report.doc.2000"},
  };
  for (const auto& c : cases) EXPECT_EQ(PieceName("report.doc", c.number), c.expected) << c.number;
  EXPECT_EQ(NameFileName("data.bin"), "data.bin.duv");
  EXPECT_EQ(SelfMergeFileName("data.bin"), "data.bin.bat");
  EXPECT_EQ(PiecesFolderName("report.doc"), "report.doc子文件");
}

TEST(SelfMergeLine, HasTheExactBytesTheCommandInterpreterReads) {
  struct Case {
    const char* title;
    std::uint64_t count;
    const char* source;
    std::string expected;
  } cases[] = {
      {"data.bin", 3, "data.bin", R"(copy "data.bin.001"/b+"data.bin.002"/b+"data.bin.003"/b "data.bin")"},
      {"a", 1, "a.doc", R"(copy "a.001"/b "a.doc")"},
      // Inside quotes a space and an ampersand are part of the name.
      {"my file.txt", 2, "my file.txt", R"(copy "my file.txt.001"/b+"my file.txt.002"/b "my file.txt")"},
      {"R&D.xls", 2, "R&D.xls", R"(copy "R&D.xls.001"/b+"R&D.xls.002"/b "R&D.xls")"},
      // The interpreter expands %...% even inside quotes, so percent signs are doubled.
      {"100%.txt", 2, "100%.txt", R"(copy "100%%.txt.001"/b+"100%%.txt.002"/b "100%%.txt")"},
      // A Chinese name goes in as GBK bytes: 报告 is B1 A8 B8 E6.
      {"报告", 2, "报告",
       "copy \"\xB1\xA8\xB8\xE6.001\"/b+\"\xB1\xA8\xB8\xE6.002\"/b \"\xB1\xA8\xB8\xE6\""},
  };
  for (const auto& c : cases) {
    auto line = SelfMergeLine(c.title, c.count, c.source);
    ASSERT_TRUE(line.has_value()) << c.title;
    EXPECT_EQ(*line, c.expected) << c.title;
  }
}

TEST(SelfMergeLine, RefusesNamesTheInterpreterCannotQuote) {
  for (const char* name : {"say \"hi\".txt", "two\nlines", "tab\there", "bell\a"}) {
    EXPECT_FALSE(SelfMergeLine(name, 2, name).has_value()) << name;
    EXPECT_FALSE(IsBatchSafeName(name)) << name;
  }
  EXPECT_TRUE(IsBatchSafeName("ordinary (1) [x] ^&|<>!.txt"));
}

TEST(StoredNames, AreGbkWhenPossibleAndMarkedUtf8Otherwise) {
  EXPECT_EQ(EncodeStoredName("report.doc"), "report.doc");
  EXPECT_EQ(EncodeStoredName("报告.doc"), "\xB1\xA8\xB8\xE6.doc");
  // An emoji has no GBK form: the whole name stays UTF-8, after the mark.
  const std::string mixed = "报告\xF0\x9F\x98\x80.txt";
  EXPECT_EQ(EncodeStoredName(mixed), "\xEF\xBB\xBF" + mixed);
}

TEST(StoredNames, DecodeTheWayTheWriterEncoded) {
  EXPECT_EQ(DecodeStoredName("a.txt"), "a.txt");
  // UTF-8 is kept only for a name the writer could not store in GBK.
  EXPECT_EQ(DecodeStoredName("报告\xF0\x9F\x98\x80.txt"), "报告\xF0\x9F\x98\x80.txt");
  EXPECT_EQ(DecodeStoredName("\xB1\xA8\xB8\xE6.doc"), "报告.doc");
  // Round trip through the stored form.
  for (const char* name : {"数据 文件.bin", "中文名称.tar.gz", "plain"})
    EXPECT_EQ(DecodeStoredName(EncodeStoredName(name)), name);
  // A byte that is neither valid UTF-8 nor GBK is kept, not guessed at, and
  // such a name is not proposed.
  EXPECT_EQ(DecodeStoredName("a\xFF" "b"), "a\xFF" "b");
  EXPECT_FALSE(IsUsableName(DecodeStoredName("a\xFF" "b")));
}

TEST(StoredNames, Utf8ValidityRejectsOverlongAndSurrogateForms) {
  EXPECT_TRUE(IsValidUtf8("plain ascii"));
  EXPECT_TRUE(IsValidUtf8("中文\xF0\x9F\x98\x80"));
  EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));          // overlong '/'
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));      // surrogate
  EXPECT_FALSE(IsValidUtf8("\xE4\xB8"));          // cut short
  EXPECT_FALSE(IsValidUtf8("\xB1\xA8\xB8\xE6"));  // GBK 报告
}

}  // namespace
}  // namespace fendrill
