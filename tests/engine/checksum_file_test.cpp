// The checksum file: what the writer writes reads back, what sha256sum reads
// is read, and what is not in that form is refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "checksum_file.h"
#include "hash_pool.h"
#include "piece_set.h"
#include "test_support.h"

namespace fendrill::test {
namespace {

// Sixty-four copies of one character, the length of a SHA-256 digest in hex. The parser cases need
// only the form of a digest, so nothing has to be hashed for them.
std::string Digest(char c) { return std::string(64, c); }

// Hashes the decimal text of each index, so no two pieces share a digest and a swapped or dropped
// line shows in the comparison.
std::vector<std::string> Digests(std::size_t count) {
  std::vector<std::string> all;
  for (std::size_t k = 0; k < count; ++k) all.push_back(Sha256Hex(std::to_string(k)));
  return all;
}

struct RoundTrip {
  const char* name;
  std::string title;
  std::size_t count;
  bool escaped;  // the lines are marked as escaped
};
// GoogleTest finds this overload by argument-dependent lookup; without it a failing case would be
// printed as the raw bytes of the struct.
void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.name; }

class ChecksumRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(ChecksumRoundTrip, WhatIsWrittenReadsBackPieceByPiece) {
  const RoundTrip& c = GetParam();
  const std::vector<std::string> digests = Digests(c.count);
  const std::string text = ManifestText(c.title, digests);
  // Only the first line's mark is looked at here; the later lines are covered by reading the text
  // back.
  EXPECT_EQ(text.front() == '\\', c.escaped);
  EXPECT_EQ(text.back(), '\n');
  const auto back = ParseManifest(text, c.title);
  ASSERT_TRUE(back) << text;
  EXPECT_EQ(*back, digests);
  // Another set's title never reads it.
  EXPECT_FALSE(ParseManifest(text, c.title + "x"));
}

// 1200 pieces run past 999, so one file holds numbers of three and of four digits. The last title
// consists of nothing but characters that need an escape.
INSTANTIATE_TEST_SUITE_P(
    Titles, ChecksumRoundTrip,
    ::testing::Values(RoundTrip{"plain", "report.doc", 3, false}, RoundTrip{"one_piece", "a", 1, false},
                      RoundTrip{"four_digit_numbers", "big.iso", 1200, false},
                      RoundTrip{"chinese_and_spaces", "年度 报告.doc", 2, false},
                      RoundTrip{"backslash", "a\\b.txt", 2, true}, RoundTrip{"line_feed", "two\nlines", 2, true},
                      RoundTrip{"carriage_return", "cr\rname", 2, true},
                      RoundTrip{"every_escape", "\\\n\r\\", 3, true}),
    PrintedName());

struct Reading {
  const char* name;
  std::string text;
  // An empty vector differs from nothing: the empty text is accepted as a set of no pieces.
  std::optional<std::vector<std::string>> digests;  // nothing: refused
};
void PrintTo(const Reading& c, std::ostream* os) { *os << c.name; }

class ChecksumReading : public ::testing::TestWithParam<Reading> {};

TEST_P(ChecksumReading, ReadsWhatSha256sumReadsAndRefusesTheRest) {
  const Reading& c = GetParam();
  // Compares optional with optional, so one line checks both whether the text is accepted and what
  // it yields.
  EXPECT_EQ(ParseManifest(c.text, "t.bin"), c.digests);
}

const std::string kA = Digest('a'), kB = Digest('b'), kC = Digest('c');

// Digests land by the number in the name, not by line order: out_of_order lists piece 2 first and
// still gives kA, kB. Upper case hex comes back in lower case. Pieces 1 and 3 without 2 are
// refused, and so is piece 1 given twice, even with the same digest.
INSTANTIATE_TEST_SUITE_P(
    Texts, ChecksumReading,
    ::testing::Values(
        Reading{"line_feeds", kA + "  t.bin.001\n" + kB + "  t.bin.002\n", std::vector{kA, kB}},
        Reading{"crlf_line_ends", kA + "  t.bin.001\r\n" + kB + "  t.bin.002\r\n", std::vector{kA, kB}},
        Reading{"no_last_line_end", kA + "  t.bin.001\n" + kB + "  t.bin.002", std::vector{kA, kB}},
        Reading{"crlf_and_no_last_line_end", kA + "  t.bin.001\r\n" + kB + "  t.bin.002\r", std::vector{kA, kB}},
        Reading{"upper_case_hex", Digest('A') + "  t.bin.001\n" + "ABCDEF0123456789" + kC.substr(16) + "  t.bin.002\n",
                std::vector{kA, "abcdef0123456789" + kC.substr(16)}},
        Reading{"binary_marker", kA + " *t.bin.001\n", std::vector{kA}},
        Reading{"out_of_order", kB + "  t.bin.002\n" + kA + "  t.bin.001\n", std::vector{kA, kB}},
        Reading{"escaped_line_of_a_plain_name", "\\" + kA + "  t.bin.001\n", std::vector{kA}},
        Reading{"empty", "", std::vector<std::string>{}},
        Reading{"junk_line", kA + "  t.bin.001\nnot a checksum line\n", std::nullopt},
        Reading{"blank_line", kA + "  t.bin.001\n\n" + kB + "  t.bin.002\n", std::nullopt},
        Reading{"another_file", kA + "  t.bin.001\n" + kB + "  t.bin.duv\n", std::nullopt},
        Reading{"another_title", kA + "  u.bin.001\n", std::nullopt},
        Reading{"gap", kA + "  t.bin.001\n" + kC + "  t.bin.003\n", std::nullopt},
        Reading{"twice", kA + "  t.bin.001\n" + kA + "  t.bin.001\n", std::nullopt},
        Reading{"short_digest", kA.substr(1) + "  t.bin.001\n", std::nullopt},
        Reading{"not_hex", "g" + kA.substr(1) + "  t.bin.001\n", std::nullopt},
        Reading{"one_space", kA + " t.bin.001\n", std::nullopt},
        Reading{"unknown_escape", "\\" + kA + "  t.bin\\q001\n", std::nullopt},
        Reading{"escape_cut_short", "\\" + kA + "  t.bin.001\\\n", std::nullopt}),
    PrintedName());

// The peer: sha256sum checks what the writer wrote, and what sha256sum
// writes (with CRLF line ends, as a Windows editor saves it) reads back,
// for names it has to escape.
TEST(ChecksumPeer, Sha256sumChecksOurFileAndWeReadItsOwn) {
  if (std::system("sha256sum --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "sha256sum not installed";
  for (const std::string title : {"report.doc", "back\\slash", "new\nline", "carriage\rreturn"}) {
    // A fresh folder for each title, since the pattern *.00? below would also pick up the pieces
    // of an earlier one.
    TempDir dir;
    MakeSet(dir, title, {1000, 1000, 17});
    std::vector<std::string> digests;
    for (std::uint64_t k = 1; k <= 3; ++k) digests.push_back(Sha256Hex(ReadFile(dir / PieceName(title, k))));
    WriteFile(dir / "ours.sha256", ManifestText(title, digests));
    // The checksum lines hold bare names, which sha256sum looks up in its working directory.
    const std::string cd = "cd '" + dir.path().string() + "' && ";
    EXPECT_EQ(std::system((cd + "sha256sum --quiet -c ours.sha256").c_str()), 0) << title;

    // The pattern leaves out both .sha256 files, and the shell sorts its matches, so the lines
    // come in piece order.
    ASSERT_EQ(std::system((cd + "sha256sum -- *.00? > theirs.sha256").c_str()), 0);
    std::string theirs;
    // Each line feed here is a line end: sha256sum writes one inside a name as a backslash and an
    // n, so the title itself is not changed.
    for (char ch : ReadFile(dir / "theirs.sha256")) theirs += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    const auto back = ParseManifest(theirs, title);
    ASSERT_TRUE(back) << theirs;
    EXPECT_EQ(*back, digests) << title;
  }
}

}  // namespace
}  // namespace fendrill::test
