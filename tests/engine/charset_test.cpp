// Conversions between UTF-8 and GBK as stored names need them. The expected
// GBK bytes are the C library's (iconv) on Linux, so a name stored on either
// platform has the same bytes.
#if __has_include("charset.h")
#include "charset.h"
#endif

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <string_view>

namespace fendrill {

// Declared outside the unnamed namespace so that it links to the program's own definition; inside,
// it would name a different function local to this file. The target encoding comes before the
// source, as in iconv_open, and swapping two string arguments would still compile.
std::optional<std::string> Convert(std::string_view in, const char* to, const char* from);

namespace {

// An `out` of nullopt means the whole input is refused, which differs from an empty string: empty
// input converts successfully to "".
struct Case {
  const char* what;
  std::string in;
  std::optional<std::string> out;
};

TEST(Charset, Utf8ToGbkGivesTheCommonBytesOrNothing) {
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
  for (const Case& c : cases) EXPECT_EQ(Convert(c.in, "GBK", "UTF-8"), c.out) << c.what;
}

// A valid start earns no partial result: C2 B3 alone gives 鲁, but followed by F8 A1 the answer is
// nullopt.
TEST(Charset, GbkToUtf8StrictRefusesWhatGbkDoesNotDefine) {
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
  for (const Case& c : cases) EXPECT_EQ(Convert(c.in, "UTF-8", "GBK"), c.out) << c.what;
}

// Equal encodings must not become a plain copy, since this call then serves as a validity check.
// ED A0 80, for one, decodes arithmetically to U+D800, a surrogate.
TEST(Charset, Utf8ToUtf8ChecksTheInput) {
  const Case cases[] = {
      {"every plane", "a鲁😀", "a鲁😀"},
      {"a broken sequence", "\xC3\x28", std::nullopt},
      {"an encoded surrogate", "\xED\xA0\x80", std::nullopt},
      {"an overlong slash", "\xC0\xAF", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(Convert(c.in, "UTF-8", "UTF-8"), c.out) << c.what;
}

// The input is plain ASCII, so only the encoding name can cause the refusal, tried once on each
// side.
TEST(Charset, AnUnknownEncodingConvertsNothing) {
  EXPECT_EQ(Convert("abc", "NO-SUCH-CODE", "UTF-8"), std::nullopt);
  EXPECT_EQ(Convert("abc", "UTF-8", "NO-SUCH-CODE"), std::nullopt);
}

#ifdef FENDRILL_GBK_TABLE
// Takes two digits per byte, so "C2B3" gives C2 and B3. An odd last digit is dropped, and stoi
// throws on a pair that does not start with a hex digit.
std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

// Holds only up to U+FFFF, as there is no four-byte branch. 0x9C81 becomes E9 B2 81. Surrogates
// are encoded like other values, so Convert gets to see them.
std::string Utf8Of(unsigned cp) {
  std::string u;
  if (cp < 0x80) {
    u += static_cast<char>(cp);
  } else if (cp < 0x800) {
    u += static_cast<char>(0xC0 | (cp >> 6));
    u += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    u += static_cast<char>(0xE0 | (cp >> 12));
    u += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    u += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return u;
}

// Every 1- and 2-byte GBK sequence and every code point of the first plane,
// against the C library's table written at build time by tools/gbk-table.
TEST(Charset, ConvertsEveryGbkCharacterExactlyAsTheCLibraryDoes) {
  std::ifstream table(FENDRILL_GBK_TABLE);
  if (!table) GTEST_SKIP() << "no table of the C library's GBK at " FENDRILL_GBK_TABLE;
  std::string direction, from, to;
  std::size_t rows = 0, wrong = 0;
  // A "d" row holds GBK bytes and the UTF-8 expected from them; other rows hold a code point in
  // hex and its GBK bytes. "-" stands for no conversion.
  while (table >> direction >> from >> to) {
    ++rows;
    const std::optional<std::string> expected = to == "-" ? std::nullopt : std::optional(FromHex(to));
    const std::optional<std::string> got = direction == "d" ? Convert(FromHex(from), "UTF-8", "GBK")
                                                            : Convert(Utf8Of(std::stoul(from, nullptr, 16)), "GBK", "UTF-8");
    // `wrong` grows only on a mismatch, and just the first ten are printed; the total is checked
    // below.
    if (got != expected && ++wrong <= 10) ADD_FAILURE() << direction << ' ' << from << ": the C library gives " << to;
  }
  EXPECT_EQ(wrong, 0u) << "of " << rows << " rows";
  // Without this an empty table would pass with nothing wrong. The 65536 code points of the first
  // plane alone would not reach the bound.
  EXPECT_GT(rows, 90000u) << "the table is cut short";
}
#endif

}  // namespace
}  // namespace fendrill
