// Conversions between UTF-8 and GBK as stored names need them. The expected
// GBK bytes are the C library's (iconv) on Linux, so a name stored on either
// platform has the same bytes.
#if __has_include("charset.h")
#include "charset.h"
#endif

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace fendrill {

std::optional<std::string> ConvertText(const std::string& in, const char* to, const char* from, bool replaceInvalid);

namespace {

struct Case {
  const char* what;
  std::string in;
  std::optional<std::string> out;
};

const std::string kReplacement = "\xEF\xBF\xBD";

TEST(ConvertText, Utf8ToGbkGivesTheCommonBytesOrNothing) {
  const Case cases[] = {
      {"ASCII", "report.doc", "report.doc"},
      {"hanzi", "鲁迅", "\xC2\xB3\xD1\xB8"},
      {"hanzi and ASCII", "报告.doc", "\xB1\xA8\xB8\xE6.doc"},
      {"GBK's extension", "丂", "\x81\x40"},
      {"ideographic space", "　", "\xA1\xA1"},
      {"Latin with a mark", "ü", "\xA8\xB9"},
      {"degree sign", "°", "\xA1\xE3"},
      {"euro sign", "€", "\x80"},
      {"empty", "", ""},
      {"hangul has no GBK form", "한", std::nullopt},
      {"emoji has no GBK form", "😀", std::nullopt},
      {"katakana middle dot has no GBK form", "\xE3\x83\xBB", std::nullopt},
      {"private use has no GBK form", "\xEE\x80\x80", std::nullopt},
      {"one bad character spoils the name", "报告😀", std::nullopt},
      {"invalid UTF-8", "\xC3\x28", std::nullopt},
      {"truncated UTF-8", "\xE4\xB8", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ConvertText(c.in, "GBK", "UTF-8", false), c.out) << c.what;
}

TEST(ConvertText, GbkToUtf8StrictRefusesWhatGbkDoesNotDefine) {
  const Case cases[] = {
      {"hanzi", "\xC2\xB3\xD1\xB8", "鲁迅"},
      {"GBK's extension", "\x81\x40", "丂"},
      {"euro sign", "\x80", "€"},
      {"ASCII", "a.txt", "a.txt"},
      {"0xFF is no GBK byte", "\xFF", std::nullopt},
      {"a lead byte alone", "\xC2", std::nullopt},
      {"a lead byte before ASCII", "\xC2 a", std::nullopt},
      {"user-defined area", "\xAA\xA1", std::nullopt},
      {"user-defined area after hanzi", "\xC2\xB3\xF8\xA1", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ConvertText(c.in, "UTF-8", "GBK", false), c.out) << c.what;
}

TEST(ConvertText, ReplacingPutsOneReplacementCharacterForEachUndecodableByte) {
  const Case cases[] = {
      {"valid text is unchanged", "\xC2\xB3\xD1\xB8.txt", "鲁迅.txt"},
      {"0xFF in the middle", "a\xFF" "b", "a" + kReplacement + "b"},
      {"two bad bytes", "\xFF\xFF", kReplacement + kReplacement},
      {"a lead byte at the end", "\xC2\xB3\xD1", "鲁" + kReplacement},
      {"a lead byte before ASCII", "\xC2 a", kReplacement + " a"},
  };
  for (const Case& c : cases) EXPECT_EQ(ConvertText(c.in, "UTF-8", "GBK", true), c.out) << c.what;
}

TEST(ConvertText, Utf8ToUtf8ChecksOrRepairs) {
  EXPECT_EQ(ConvertText("鲁迅😀", "UTF-8", "UTF-8", false), "鲁迅😀");
  EXPECT_EQ(ConvertText("\xC3\x28", "UTF-8", "UTF-8", false), std::nullopt);
  EXPECT_EQ(ConvertText("\xC3\x28", "UTF-8", "UTF-8", true), kReplacement + "(");
  // An encoded surrogate is not UTF-8.
  EXPECT_EQ(ConvertText("\xED\xA0\x80", "UTF-8", "UTF-8", false), std::nullopt);
}

TEST(ConvertText, AnUnknownEncodingConvertsNothing) {
  EXPECT_EQ(ConvertText("abc", "NO-SUCH-CODE", "UTF-8", false), std::nullopt);
  EXPECT_EQ(ConvertText("abc", "UTF-8", "NO-SUCH-CODE", true), std::nullopt);
}

}  // namespace
}  // namespace fendrill
