/*
 * Decodes and encodes UTF-8 by bit arithmetic, with no state kept between calls, and sorts code
 * points by fixed ranges. Read is the one decoder: IsValid walks a text by the lengths it returns,
 * so both accept the same sequences. Encode is its inverse and leaves the range check to the
 * caller.
 */
#include "utf8.h"

namespace fendrill::utf8 {

Step Read(std::string_view text, std::size_t at) {
  const auto c = static_cast<unsigned char>(text[at]);
  const Step alone{c, 1, c < 0x80};
  if (c < 0x80) return alone;
  std::size_t length;
  char32_t cp;
  // C0 and C1 are always overlong; F5..FF start nothing.
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    cp = c & 0x07;
  } else {
    return alone;
  }
  // Comparing with what is left keeps the loop inside the text: E4 B8 at the end leaves 2 bytes of
  // the 3 needed, so E4 is read alone.
  if (text.size() - at < length) return alone;
  for (std::size_t k = 1; k < length; ++k) {
    const auto d = static_cast<unsigned char>(text[at + k]);
    if ((d & 0xC0) != 0x80) return alone;
    // Each continuation byte adds six bits: E4 B8 AD gives 0x4, 0x138, then U+4E2D.
    cp = (cp << 6) | (d & 0x3F);
  }
  // Length 2 needs no overlong test, since the lowest lead, C2, already starts at U+0080.
  if ((length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000) || (cp >= 0xD800 && cp <= 0xDFFF) ||
      cp > 0x10FFFF)
    return alone;
  return {cp, length, true};
}

bool IsValid(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const Step s = Read(text, i);
    if (!s.valid) return false;
    i += s.length;
  }
  return true;
}

std::string Encode(char32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

bool IsControl(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

bool IsInvisibleFormat(char32_t cp) {
  return cp == 0x00AD || cp == 0x061C || cp == 0x180E || (cp >= 0x200B && cp <= 0x200F) ||
         (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x206F) || cp == 0xFEFF;
}

}  // namespace fendrill::utf8
