#include "terminal_text.h"

#include <cstdio>

#include "utf8.h"

namespace fendrill::cli {

std::string EscapeForTerminal(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const utf8::Step step = utf8::Read(text, i);
    char hex[16];
    if (!step.valid || step.codePoint < 0x20 || step.codePoint == 0x7F) {
      // A byte that is no character may be one to the terminal: 0x9B alone
      // is CSI, and a lead byte may swallow the ESC after it.
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(text[i])));
      out += hex;
    } else if (utf8::IsInvisible(step.codePoint)) {
      std::snprintf(hex, sizeof hex, "\\u{%04X}", static_cast<unsigned>(step.codePoint));
      out += hex;
    } else {
      out.append(text, i, step.length);
    }
    i += step.length;
  }
  return out;
}

namespace {

// The East Asian wide and fullwidth blocks a file name or our texts meet.
// A byte that is no character counts as one column: terminals show one
// replacement mark for it.
std::size_t StepWidth(const utf8::Step& step) {
  if (!step.valid) return 1;
  const char32_t cp = step.codePoint;
  if (utf8::IsInvisible(cp) || (cp >= 0x0300 && cp <= 0x036F)) return 0;
  const bool wide = (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0x303E) ||
                    (cp >= 0x3041 && cp <= 0x33FF) || (cp >= 0x3400 && cp <= 0x4DBF) ||
                    (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xA000 && cp <= 0xA4CF) ||
                    (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
                    (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
                    (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x1F300 && cp <= 0x1F64F) ||
                    (cp >= 0x20000 && cp <= 0x3FFFD);
  return wide ? 2 : 1;
}

}  // namespace

std::string FitWidth(std::string_view text, std::size_t columns) {
  std::size_t used = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const utf8::Step step = utf8::Read(text, i);
    const std::size_t w = StepWidth(step);
    if (used + w > columns) break;
    used += w;
    i += step.length;
  }
  return std::string(text.substr(0, i));
}

std::size_t DisplayWidth(std::string_view text) {
  std::size_t width = 0;
  for (std::size_t i = 0; i < text.size();) {
    const utf8::Step step = utf8::Read(text, i);
    width += StepWidth(step);
    i += step.length;
  }
  return width;
}

}  // namespace fendrill::cli
