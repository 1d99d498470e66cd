// The one UTF-8 reader, and the one list of characters a reader cannot see.
// Names, log records, terminal escapes and column widths all read text with
// these, so a character is treated alike wherever it turns up.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace fendrill::utf8 {

// One step through a text: the code point at the front and the bytes it
// takes. A byte that does not start a well-formed sequence (a stray
// continuation byte, a lead byte whose continuation bytes are missing or
// wrong, an overlong form, a surrogate, a value past U+10FFFF) is read alone:
// `valid` is false, `length` is 1 and `codePoint` is the byte's value.
struct Step {
  char32_t codePoint;
  std::size_t length;
  bool valid;
};

// The step at `at`, which is below text.size().
Step Read(std::string_view text, std::size_t at);

// Whether every byte of `text` belongs to a well-formed sequence.
bool IsValid(std::string_view text);

// The UTF-8 form of a code point (U+0000..U+10FFFF, no surrogate).
std::string Encode(char32_t codePoint);

// C0 controls, DEL and the C1 controls U+0080..U+009F.
bool IsControl(char32_t codePoint);

// Format characters that show nothing yet hide, join, reorder or break what
// the reader sees: the soft hyphen, the Arabic letter mark, the Mongolian
// vowel separator, the zero-width characters, the line and paragraph
// separators, the bidirectional embeddings, overrides and isolates, the
// invisible operators and the byte-order mark.
bool IsInvisibleFormat(char32_t codePoint);

// A control or an invisible format character: what a name may not hold and
// what a terminal shows as an escape.
inline bool IsInvisible(char32_t codePoint) { return IsControl(codePoint) || IsInvisibleFormat(codePoint); }

}  // namespace fendrill::utf8
