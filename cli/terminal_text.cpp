#include "terminal_text.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <iostream>

#include "cli_texts.h"
#include "error_report.h"
#include "file_error.h"

namespace fendrill::cli {

std::string EscapeForTerminal(const std::string& utf8) {
  std::string out;
  const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char c = s[i];
    if (c < 0x20 || c == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
      ++i;
      continue;
    }
    std::size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (i + len > utf8.size()) len = 1;
    std::uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
    const bool hidden = (cp >= 0x80 && cp <= 0x9F && len == 2) || cp == 0x061C || (cp >= 0x200B && cp <= 0x200F) ||
                        (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069) || cp == 0xFEFF;
    if (hidden) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "\\u{%04X}", static_cast<unsigned>(cp));
      out += hex;
    } else {
      out.append(utf8, i, len);
    }
    i += len;
  }
  return out;
}


namespace {

// One code point from the front of `text`; invalid bytes count as one
// narrow character.
char32_t NextCodePoint(std::string_view text, std::size_t& i) {
  const auto c = static_cast<unsigned char>(text[i]);
  std::size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
  if (i + len > text.size()) len = 1;
  char32_t cp = len == 1 ? c : c & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  i += len;
  return cp;
}

// The East Asian wide and fullwidth blocks a file name or our texts meet.
int CodePointWidth(char32_t cp) {
  if (cp < 0x20 || cp == 0x7F) return 0;
  if ((cp >= 0x0300 && cp <= 0x036F) || cp == 0x200B) return 0;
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

// The longest front of `text` that fits in `columns`.
std::string FitWidth(std::string_view text, std::size_t columns) {
  std::size_t used = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t next = i;
    const int w = CodePointWidth(NextCodePoint(text, next));
    if (used + static_cast<std::size_t>(w) > columns) break;
    used += static_cast<std::size_t>(w);
    i = next;
  }
  return std::string(text.substr(0, i));
}

std::size_t DisplayWidth(std::string_view utf8) {
  std::size_t width = 0;
  for (std::size_t i = 0; i < utf8.size();) width += static_cast<std::size_t>(CodePointWidth(NextCodePoint(utf8, i)));
  return width;
}

namespace {

// UTF-8 to the terminal's character set; none when that is UTF-8 itself or
// the C locale's ASCII, where our texts stay UTF-8 (the bytes a terminal
// without a locale most likely shows).
iconv_t g_toTerminal = reinterpret_cast<iconv_t>(-1);

}  // namespace

void SetUpLocale() {
  std::setlocale(LC_ALL, "");
  const std::string codeset = ::nl_langinfo(CODESET);
  if (codeset == "UTF-8" || codeset == "ANSI_X3.4-1968" || codeset.empty()) return;
  g_toTerminal = ::iconv_open((codeset + "//TRANSLIT").c_str(), "UTF-8");
}

std::string ForTerminal(std::string_view utf8) {
  if (g_toTerminal == reinterpret_cast<iconv_t>(-1)) return std::string(utf8);
  std::string out;
  char buffer[1024];
  char* in = const_cast<char*>(utf8.data());
  std::size_t left = utf8.size();
  ::iconv(g_toTerminal, nullptr, nullptr, nullptr, nullptr);
  while (left > 0) {
    char* to = buffer;
    std::size_t room = sizeof buffer;
    const std::size_t r = ::iconv(g_toTerminal, &in, &left, &to, &room);
    out.append(buffer, static_cast<std::size_t>(to - buffer));
    if (r == static_cast<std::size_t>(-1)) {
      if (errno == E2BIG) continue;
      // Not UTF-8 (a name in the terminal's own set), or no form at all in
      // the target: the byte goes as it is.
      out += *in++;
      --left;
    }
  }
  return out;
}

void PrintOut(std::string_view utf8) {
  const std::string text = ForTerminal(utf8);
  std::fwrite(text.data(), 1, text.size(), stdout);
}

void PrintErr(std::string_view utf8) {
  const std::string text = ForTerminal(utf8);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

int FinishStandardOutput(int status) {
  std::cout.flush();
  const bool failed = !std::cout.good() || std::fflush(stdout) != 0 || std::ferror(stdout);
  const int e = errno;
  // Closing is the last chance to hear of a write the system kept back.
  const bool closeFailed = std::fclose(stdout) != 0;
  if (failed || closeFailed) {
    ReportError(std::string(texts::kCliStandardOutput) + ": " + ErrnoReason(failed ? e : errno));
    return kExitFileError;
  }
  return status;
}

}  // namespace fendrill::cli
