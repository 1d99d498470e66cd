/*
 * Holds the UTF-8 reader, the encoder and the classification of invisible characters to fixed
 * expectations. Byte strings are walked from end to end with utf8::Read, and the steps taken are
 * compared with a table that covers well-formed, cut short, overlong and out-of-range input. A
 * loop over the code points then feeds utf8::Encode back into utf8::Read, so an error in either
 * one breaks the round trip. A second table probes the edges of the control and format ranges. The
 * cases share no state and can run in any order.
 */
#include "utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace fendrill {
namespace {

using test::PrintedName;

// A rejected byte is expected as a step of its own: the raw byte value as the code point, length 1
// and valid false. A stray 9B is thus {0x9B, 1, false}, whereas the character U+009B is {0x9B, 2,
// true}.
struct ReadCase {
  const char* name;
  std::string bytes;
  // Each step as (code point, length, valid).
  std::vector<utf8::Step> steps;
};
// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// ReadCase. Failures then show the case name instead of a dump of the struct.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class Utf8Reader : public ::testing::TestWithParam<ReadCase> {};

TEST_P(Utf8Reader, StepsThroughWellFormedSequencesAndReadsAnyOtherByteAlone) {
  const ReadCase& c = GetParam();
  std::vector<utf8::Step> steps;
  // The index moves only by the length just read, so a step of length 0 would loop forever; the
  // assertion below ends the test first.
  for (std::size_t i = 0; i < c.bytes.size();) {
    steps.push_back(utf8::Read(c.bytes, i));
    ASSERT_GE(steps.back().length, 1u);
    i += steps.back().length;
  }
  // Fatal on purpose: the loop below indexes both vectors with the same k and would run past the
  // shorter one if the counts differed.
  ASSERT_EQ(steps.size(), c.steps.size());
  bool allValid = true;
  for (std::size_t k = 0; k < steps.size(); ++k) {
    EXPECT_EQ(steps[k].codePoint, c.steps[k].codePoint) << "step " << k;
    EXPECT_EQ(steps[k].length, c.steps[k].length) << "step " << k;
    EXPECT_EQ(steps[k].valid, c.steps[k].valid) << "step " << k;
    // One invalid step makes the whole string invalid, which is what IsValid has to agree with. It
    // is built from the expected steps, so a wrong Read cannot hide a wrong IsValid.
    allValid = allValid && c.steps[k].valid;
  }
  EXPECT_EQ(utf8::IsValid(c.bytes), allValid);
}

// Worked values: C3 B1 gives (0x03 << 6) | 0x31 = 0xF1. C0 AF and E0 80 AF would both decode to
// 0x2F, a slash in too many bytes; ED A0 80 would be the surrogate 0xD800 and F4 90 80 80 would be
// 0x110000, so each is refused byte by byte. The NUL row passes its length because a plain literal
// would end at the NUL, and "\xE4\xB8" "a" is split because the hex escape would otherwise take in
// the letter.
INSTANTIATE_TEST_SUITE_P(
    Sequences, Utf8Reader,
    ::testing::Values(
        ReadCase{"ascii", "a/", {{'a', 1, true}, {'/', 1, true}}},
        ReadCase{"nul", std::string("\0", 1), {{0, 1, true}}},
        ReadCase{"two_bytes", "\xC3\xB1", {{0xF1, 2, true}}},
        ReadCase{"three_bytes", "\xE4\xB8\xAD", {{0x4E2D, 3, true}}},
        ReadCase{"four_bytes", "\xF0\x9F\x98\x80", {{0x1F600, 4, true}}},
        ReadCase{"last_code_point", "\xF4\x8F\xBF\xBF", {{0x10FFFF, 4, true}}},
        ReadCase{"c1_control_is_a_character", "\xC2\x9B", {{0x9B, 2, true}}},
        // The lead byte promises a continuation the ESC is not: the ESC is
        // read on its own, not swallowed.
        ReadCase{"lead_then_escape", "x\xC4\x1B[2J",
                 {{'x', 1, true}, {0xC4, 1, false}, {0x1B, 1, true}, {'[', 1, true}, {'2', 1, true}, {'J', 1, true}}},
        ReadCase{"three_byte_lead_then_ascii", "\xE4\xB8" "a", {{0xE4, 1, false}, {0xB8, 1, false}, {'a', 1, true}}},
        ReadCase{"stray_continuation", "\x9B", {{0x9B, 1, false}}},
        ReadCase{"cut_short_at_the_end", "\xF0\x9F\x98", {{0xF0, 1, false}, {0x9F, 1, false}, {0x98, 1, false}}},
        ReadCase{"overlong_slash", "\xC0\xAF", {{0xC0, 1, false}, {0xAF, 1, false}}},
        ReadCase{"overlong_three_bytes", "\xE0\x80\xAF", {{0xE0, 1, false}, {0x80, 1, false}, {0xAF, 1, false}}},
        ReadCase{"overlong_four_bytes", "\xF0\x8F\xBF\xBF",
                 {{0xF0, 1, false}, {0x8F, 1, false}, {0xBF, 1, false}, {0xBF, 1, false}}},
        ReadCase{"surrogate", "\xED\xA0\x80", {{0xED, 1, false}, {0xA0, 1, false}, {0x80, 1, false}}},
        ReadCase{"past_the_last_code_point", "\xF4\x90\x80\x80",
                 {{0xF4, 1, false}, {0x90, 1, false}, {0x80, 1, false}, {0x80, 1, false}}},
        ReadCase{"never_a_lead", "\xFF\xF5", {{0xFF, 1, false}, {0xF5, 1, false}}},
        ReadCase{"gbk_text", "\xB1\xA8\xB8\xE6", {{0xB1, 1, false}, {0xA8, 1, false}, {0xB8, 1, false}, {0xE6, 1, false}}}),
    PrintedName());

TEST(Utf8Reader, EncodeAndReadAreInverseForEveryCodePoint) {
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    // Surrogates have no well-formed UTF-8, so they cannot make the round trip.
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    const std::string bytes = utf8::Encode(cp);
    const utf8::Step step = utf8::Read(bytes, 0);
    ASSERT_TRUE(step.valid) << std::hex << static_cast<unsigned>(cp);
    ASSERT_EQ(step.codePoint, cp);
    // Comparing with the full size shows that one step consumed the whole encoding.
    ASSERT_EQ(step.length, bytes.size());
  }
}

struct InvisibleCase {
  const char* name;
  char32_t codePoint;
  bool control;
  bool invisibleFormat;
};
void PrintTo(const InvisibleCase& c, std::ostream* os) { *os << c.name; }

class InvisibleCharacters : public ::testing::TestWithParam<InvisibleCase> {};

TEST_P(InvisibleCharacters, AreTheControlsAndTheFormatCharactersThatShowNothing) {
  const InvisibleCase& c = GetParam();
  EXPECT_EQ(utf8::IsControl(c.codePoint), c.control);
  EXPECT_EQ(utf8::IsInvisibleFormat(c.codePoint), c.invisibleFormat);
  // Invisible is the union of the two classes: 0x9B counts as a control, 0xAD as a format
  // character, and 0x20 as neither.
  EXPECT_EQ(utf8::IsInvisible(c.codePoint), c.control || c.invisibleFormat);
}

// Each range's ends and the character on either side of it.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, InvisibleCharacters,
    ::testing::Values(InvisibleCase{"nul", 0x00, true, false}, InvisibleCase{"escape", 0x1B, true, false},
                      InvisibleCase{"unit_separator", 0x1F, true, false}, InvisibleCase{"space", 0x20, false, false},
                      InvisibleCase{"tilde", 0x7E, false, false}, InvisibleCase{"delete", 0x7F, true, false},
                      InvisibleCase{"c1_csi", 0x9B, true, false}, InvisibleCase{"c1_last", 0x9F, true, false},
                      InvisibleCase{"no_break_space", 0xA0, false, false},
                      InvisibleCase{"soft_hyphen", 0xAD, false, true},
                      InvisibleCase{"arabic_letter_mark", 0x061C, false, true},
                      InvisibleCase{"mongolian_vowel_separator", 0x180E, false, true},
                      InvisibleCase{"en_quad_before_zero_width", 0x200A, false, false},
                      InvisibleCase{"zero_width_space", 0x200B, false, true},
                      InvisibleCase{"right_to_left_mark", 0x200F, false, true},
                      InvisibleCase{"hyphen", 0x2010, false, false},
                      InvisibleCase{"line_separator", 0x2028, false, true},
                      InvisibleCase{"right_to_left_override", 0x202E, false, true},
                      InvisibleCase{"narrow_no_break_space", 0x202F, false, false},
                      InvisibleCase{"word_joiner", 0x2060, false, true},
                      InvisibleCase{"invisible_plus", 0x2064, false, true},
                      InvisibleCase{"left_to_right_isolate", 0x2066, false, true},
                      InvisibleCase{"nominal_digit_shapes", 0x206F, false, true},
                      InvisibleCase{"superscript_zero", 0x2070, false, false},
                      InvisibleCase{"byte_order_mark", 0xFEFF, false, true},
                      InvisibleCase{"ideographic_space", 0x3000, false, false},
                      InvisibleCase{"hanzi", 0x4E2D, false, false}),
    PrintedName());

}  // namespace
}  // namespace fendrill
