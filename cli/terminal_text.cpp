#include "terminal_text.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <iostream>

#include "cli_texts.h"
#include "charset.h"
#include "error_report.h"
#include "file_error.h"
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

namespace {

// UTF-8 to the terminal's character set; none when that is UTF-8 itself or
// the C locale's ASCII, where our texts stay UTF-8 (the bytes a terminal
// without a locale most likely shows).
iconv_t g_toTerminal = reinterpret_cast<iconv_t>(-1);
// The terminal's character set when it is not UTF-8 (nor the C locale's).
std::string g_terminalCodeset;

}  // namespace

void SetUpLocale() {
  std::setlocale(LC_ALL, "");
  const std::string codeset = ::nl_langinfo(CODESET);
  if (codeset == "UTF-8" || codeset == "ANSI_X3.4-1968" || codeset.empty()) return;
  g_terminalCodeset = codeset;
  g_toTerminal = ::iconv_open((codeset + "//TRANSLIT").c_str(), "UTF-8");
}

std::string EscapeName(const std::string& name) {
  if (!g_terminalCodeset.empty() && !utf8::IsValid(name)) {
    if (auto text = Convert(name, "UTF-8", g_terminalCodeset.c_str())) return EscapeForTerminal(*text);
  }
  return EscapeForTerminal(name);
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
