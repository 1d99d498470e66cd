// Text conversion on the system's code pages, for names stored in GBK (code
// page 936) and UTF-8. Same contract as the iconv body on Linux.
#include <windows.h>

#include <optional>
#include <string>

#if __has_include("charset.h")
#include "charset.h"
#endif

namespace fendrill {

std::optional<std::string> ConvertText(const std::string& in, const char* to, const char* from, bool replaceInvalid);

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

// Decodes one run of bytes, failing on any byte the code page does not define.
bool DecodeExactly(const char* bytes, int length, UINT page, std::wstring& out) {
  if (length == 0) return true;
  const int n = ::MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, bytes, length, nullptr, 0);
  if (n <= 0) return false;
  const std::size_t at = out.size();
  out.resize(at + static_cast<std::size_t>(n));
  if (::MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, bytes, length, out.data() + at, n) == n &&
      !AnyOutsideGbk(out.data() + at, static_cast<std::size_t>(n), page))
    return true;
  out.resize(at);
  return false;
}

std::optional<std::wstring> Decode(const std::string& in, UINT page, bool replaceInvalid) {
  std::wstring wide;
  if (DecodeExactly(in.data(), static_cast<int>(in.size()), page, wide)) return wide;
  if (!replaceInvalid) return std::nullopt;
  // One character at a time (no encoding here takes more than four bytes);
  // a byte that starts none becomes U+FFFD and the next byte is tried.
  wide.clear();
  std::size_t i = 0;
  while (i < in.size()) {
    bool decoded = false;
    for (std::size_t length = 1; length <= 4 && i + length <= in.size(); ++length) {
      if (DecodeExactly(in.data() + i, static_cast<int>(length), page, wide)) {
        i += length;
        decoded = true;
        break;
      }
    }
    if (!decoded) {
      wide += L'\xFFFD';
      ++i;
    }
  }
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

// Converts `in` from one encoding to another. Empty when an encoding is not
// known, or when some input is not valid in `from` or has no form in `to`;
// with `replaceInvalid`, an undecodable input byte becomes U+FFFD instead.
std::optional<std::string> ConvertText(const std::string& in, const char* to, const char* from,
                                       bool replaceInvalid) {
  const UINT target = CodePageOf(to);
  const UINT source = CodePageOf(from);
  if (target == 0 || source == 0) return std::nullopt;
  const std::optional<std::wstring> wide = Decode(in, source, replaceInvalid);
  if (!wide) return std::nullopt;
  return Encode(*wide, target);
}

}  // namespace fendrill
