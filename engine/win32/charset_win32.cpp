// Conversion between character sets on the system's code pages, for names
// stored in GBK (code page 936) and UTF-8: the Windows body of charset.h,
// with the same contract as the iconv body on Linux.
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "charset.h"

namespace fendrill {

namespace {

bool SameName(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    char x = *a, y = *b;
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return *a == *b;
}

// The code page for an iconv-style encoding name; 0 for one we do not know.
UINT CodePageOf(const char* name) {
  if (SameName(name, "UTF-8") || SameName(name, "UTF8")) return CP_UTF8;
  if (SameName(name, "GBK") || SameName(name, "CP936")) return 936;
  if (SameName(name, "GB18030")) return 54936;
  return 0;
}

// Code page 936 maps its user-defined areas (0xAAA1.., 0xF8A1.., 0xA140..)
// to the Private Use Area; the C library's GBK, which the Linux build uses,
// has no such characters and is otherwise the same table. Leaving them out
// keeps the names a Windows build stores equal to the Linux build's.
bool IsOutsideGbk(wchar_t c, UINT page) { return page == 936 && c >= 0xE000 && c <= 0xF8FF; }

bool AnyOutsideGbk(const wchar_t* text, std::size_t length, UINT page) {
  for (std::size_t i = 0; i < length; ++i) {
    if (IsOutsideGbk(text[i], page)) return true;
  }
  return false;
}

// Decodes, failing on any byte sequence the code page does not define.
std::optional<std::wstring> Decode(std::string_view in, UINT page) {
  if (in.empty()) return std::wstring();
  const int length = static_cast<int>(in.size());
  const int n = ::MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, in.data(), length, nullptr, 0);
  if (n <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  if (::MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, in.data(), length, wide.data(), n) != n ||
      AnyOutsideGbk(wide.data(), wide.size(), page))
    return std::nullopt;
  return wide;
}

// Encodes, failing when a character has no form in the code page.
std::optional<std::string> Encode(const std::wstring& wide, UINT page) {
  if (wide.empty()) return std::string();
  if (AnyOutsideGbk(wide.data(), wide.size(), page)) return std::nullopt;
  const int length = static_cast<int>(wide.size());
  // UTF-8 and GB18030 encode every character and take no default-character
  // query; a lone surrogate still fails.
  const bool complete = page == CP_UTF8 || page == 54936;
  const DWORD flags = complete ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL usedDefault = FALSE;
  BOOL* askDefault = complete ? nullptr : &usedDefault;
  const int n = ::WideCharToMultiByte(page, flags, wide.data(), length, nullptr, 0, nullptr, askDefault);
  if (n <= 0 || usedDefault) return std::nullopt;
  std::string out(static_cast<std::size_t>(n), '\0');
  if (::WideCharToMultiByte(page, flags, wide.data(), length, out.data(), n, nullptr, askDefault) != n ||
      usedDefault)
    return std::nullopt;
  return out;
}

}  // namespace

std::optional<std::string> Convert(std::string_view in, const char* to, const char* from) {
  const UINT target = CodePageOf(to);
  const UINT source = CodePageOf(from);
  // The system's calls count in int; no name comes near.
  if (target == 0 || source == 0 || in.size() > 0x7FFFFFFF / 4) return std::nullopt;
  const std::optional<std::wstring> wide = Decode(in, source);
  if (!wide) return std::nullopt;
  return Encode(*wide, target);
}

}  // namespace fendrill
