/*
 * Asks FormatMessageW for an error code's text in up to two languages. An empty trimmed result,
 * from a failed call or a blank message alike, leads on to the next fallback.
 */
#include "system_error.h"

#include <windows.h>

#include "win32/wide_text.h"

namespace fendrill::win32 {

namespace {

std::wstring MessageText(DWORD code, DWORD language) {
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the call stores a pointer to its own buffer in `text`, hence the cast and
  // the LocalFree; IGNORE_INSERTS leaves marks such as %1 alone, as no arguments are passed.
  const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
                                   nullptr, code, language, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring out;
  if (n > 0 && text) out.assign(text, n);
  if (text) ::LocalFree(text);
  // MAX_WIDTH_MASK turns the line ends into spaces; drop the trailing ones.
  while (!out.empty() && (out.back() == L' ' || out.back() == L'\r' || out.back() == L'\n')) out.pop_back();
  return out;
}

}  // namespace

std::string SystemReason(unsigned long code) {
  std::wstring text = MessageText(code, MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED));
  if (text.empty()) text = MessageText(code, 0);
  if (text.empty()) return "Windows 错误 " + std::to_string(code);
  return Utf8FromWide(text);
}

}  // namespace fendrill::win32
