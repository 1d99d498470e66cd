// A name written into a set's name file reads back as the same name, for
// every name the writer can be given.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "charset.h"
#include "merge.h"
#include "piece_set.h"
#include "test_support.h"
#include "utf8.h"

namespace fendrill {
namespace {

using test::PrintedName;

std::string Hex(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    char h[4];
    std::snprintf(h, sizeof h, "%02X", c);
    out += h;
  }
  return out;
}

// Every code point a file name can hold: all but NUL, '/' and surrogates.
std::vector<char32_t> NameCodePoints() {
  std::vector<char32_t> all;
  for (char32_t cp = 1; cp <= 0x10FFFF; ++cp) {
    if (cp == '/' || (cp >= 0xD800 && cp <= 0xDFFF)) continue;
    all.push_back(cp);
  }
  return all;
}

// Every two-byte GBK character, as UTF-8.
std::vector<std::string> GbkCharacters() {
  std::vector<std::string> all;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      const std::string bytes{static_cast<char>(lead), static_cast<char>(trail)};
      if (auto text = Convert(bytes, "UTF-8", "GBK")) all.push_back(*text);
    }
  }
  return all;
}

// The writer's name back through the reader, and through what discovery
// proposes from the name file.
void ExpectRoundTrip(const std::string& name) {
  const std::string stored = EncodeStoredName(name);
  ASSERT_EQ(DecodeStoredName(stored), name) << "name " << Hex(name) << " stored as " << Hex(stored);
  if (IsUsableName(name) && name != "." && name != "..") {
    ASSERT_EQ(ProposedNameFromNameFile(stored), name) << "name " << Hex(name) << " stored as " << Hex(stored);
  }
}

TEST(StoredNameRoundTrip, EverySingleCodePointComesBackAsItself) {
  for (char32_t cp : NameCodePoints()) {
    ExpectRoundTrip(utf8::Encode(cp));
    ExpectRoundTrip(utf8::Encode(cp) + ".txt");
    if (HasFatalFailure()) return;
  }
}

TEST(StoredNameRoundTrip, EveryGbkCharacterComesBackAsItself) {
  const std::vector<std::string> gbk = GbkCharacters();
  // GBK holds 21 886 two-byte characters; glibc's table a few less.
  ASSERT_GT(gbk.size(), 21000u);
  for (const std::string& c : gbk) {
    ExpectRoundTrip(c);
    ExpectRoundTrip(c + ".doc");
    if (HasFatalFailure()) return;
  }
}

TEST(StoredNameRoundTrip, PairsOfCharactersComeBackAsThemselves) {
  const std::vector<char32_t> all = NameCodePoints();
  const std::vector<std::string> gbk = GbkCharacters();
  std::mt19937 random(20261224);
  // Each half of a pair from any code point, from GBK, or from Latin-1,
  // where GBK and UTF-8 readings of the same bytes meet most often.
  const auto pick = [&]() -> std::string {
    switch (random() % 3) {
      case 0: return utf8::Encode(all[random() % all.size()]);
      case 1: return gbk[random() % gbk.size()];
      default: {
        const auto cp = static_cast<char32_t>(0x20 + random() % 0xE0);
        return utf8::Encode(cp == '/' ? U'\\' : cp);
      }
    }
  };
  for (int k = 0; k < 200000; ++k) {
    ExpectRoundTrip(pick() + pick());
    if (HasFatalFailure()) return;
  }
}

// 251 bytes, the longest a set's title can be (its pieces add ".001"): 62
// emoji and ".txt" less a letter.
std::string LongName() {
  std::string name;
  for (int k = 0; k < 62; ++k) name += "\xF0\x9F\x98\x80";
  return name + ".tx";
}

// Names the writer once read back wrongly, each with what the name file
// holds now.
struct KnownName {
  const char* name;
  std::string text;
  std::string stored;
};
void PrintTo(const KnownName& c, std::ostream* os) { *os << c.name; }

class KnownStoredName : public ::testing::TestWithParam<KnownName> {};

TEST_P(KnownStoredName, IsStoredSoThatItReadsBack) {
  EXPECT_EQ(Hex(EncodeStoredName(GetParam().text)), Hex(GetParam().stored));
  EXPECT_EQ(ProposedNameFromNameFile(EncodeStoredName(GetParam().text)), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Names, KnownStoredName,
    ::testing::Values(
        // Latin letters with a GBK form whose bytes read as other GBK text.
        KnownName{"espana", "España.doc", "\xEF\xBB\xBF" "España.doc"},
        KnownName{"garcon", "garçon.txt", "\xEF\xBB\xBF" "garçon.txt"},
        KnownName{"copyright", "©2024.pdf", "\xEF\xBB\xBF" "©2024.pdf"},
        // GBK bytes that are also UTF-8 of something else.
        KnownName{"ting", "聽.txt", "\xEF\xBB\xBF" "聽.txt"},
        KnownName{"lu_xun", "鲁迅.txt", "\xC2\xB3\xD1\xB8.txt"},
        // A backslash is part of a Linux name, not a folder.
        KnownName{"backslash", "a\\b.txt", "\xEF\xBB\xBF" "a\\b.txt"},
        KnownName{"plain", "report.doc", "report.doc"},
        // The longest name a set can have, with the mark before it, is still
        // short enough for a name file to be read.
        KnownName{"longest_marked", LongName(), "\xEF\xBB\xBF" + LongName()},
        KnownName{"hanzi", "报告.doc", "\xB1\xA8\xB8\xE6.doc"}),
    PrintedName());

TEST(StoredNameReading, AnOlderWritersGbkAndUtf8ReadAsBefore) {
  // No mark: GBK, or UTF-8 for a name GBK has no form for; a Windows path
  // is cut to its last component.
  EXPECT_EQ(ProposedNameFromNameFile("\xB1\xA8\xB8\xE6.doc"), "报告.doc");
  EXPECT_EQ(ProposedNameFromNameFile("\xF0\x9F\x98\x80.txt"), "\xF0\x9F\x98\x80.txt");
  EXPECT_EQ(ProposedNameFromNameFile("C:\\docs\\report.doc"), "report.doc");
  // A marked name is never a path either.
  EXPECT_EQ(ProposedNameFromNameFile("\xEF\xBB\xBF../../etc/passwd"), "passwd");
  // Bytes that are neither GBK nor UTF-8 are no name to propose.
  EXPECT_EQ(DecodeStoredName("a\xFF.txt"), "a\xFF.txt");
  EXPECT_EQ(ProposedNameFromNameFile("a\xFF.txt"), std::nullopt);
  EXPECT_EQ(ProposedNameFromNameFile("\xEF\xBB\xBF" "a\xC4\x1B.txt"), std::nullopt);
}

}  // namespace
}  // namespace fendrill
