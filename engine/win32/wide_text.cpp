#include "wide_text.h"

#include <windows.h>

namespace fendrill::win32 {

std::optional<std::wstring> WideFromUtf8(std::string_view utf8) {
  if (utf8.empty()) return std::wstring();
  if (utf8.size() > 0x7FFFFFFF) return std::nullopt;
  const int length = static_cast<int>(utf8.size());
  const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, nullptr, 0);
  if (n <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, wide.data(), n) != n)
    return std::nullopt;
  return wide;
}

std::string Utf8FromWide(std::wstring_view wide) {
  if (wide.empty()) return std::string();
  // Without WC_ERR_INVALID_CHARS a lone surrogate is written as U+FFFD.
  const int length = static_cast<int>(wide.size());
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string utf8(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, utf8.data(), n, nullptr, nullptr);
  return utf8;
}

std::optional<std::wstring> SystemPath(std::string_view utf8Path) {
  std::optional<std::wstring> path = WideFromUtf8(utf8Path);
  if (!path) return std::nullopt;
  for (wchar_t& c : *path) {
    if (c == L'/') c = L'\\';
  }
  // The classic limit counts the terminating zero; a folder must leave room
  // for an 8.3 name inside it, hence 248 and not 260.
  constexpr std::size_t kClassicLimit = 248;
  if (path->size() < kClassicLimit || path->starts_with(L"\\\\?\\")) return path;
  const bool drive = path->size() >= 3 && (*path)[1] == L':' && (*path)[2] == L'\\';
  if (drive) return L"\\\\?\\" + *path;
  if (path->starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + path->substr(2);
  // A relative path keeps the limit: its long form would need the current
  // folder, which only the system knows at the moment of the call.
  return path;
}

}  // namespace fendrill::win32
