// The engine's text is UTF-8; the system's W calls take UTF-16. Names go
// through the W calls only: the narrow ones read the ANSI code page and lose
// every character outside it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace fendrill::win32 {

// UTF-16 of valid UTF-8; nothing for bytes that are not UTF-8.
std::optional<std::wstring> WideFromUtf8(std::string_view utf8);
// UTF-8 of UTF-16; a lone surrogate (a name Windows allows and no UTF-8
// spells) becomes U+FFFD.
std::string Utf8FromWide(std::wstring_view wide);

// A path as the W calls take it: separators as '\', and a full path too long
// for the system's classic limit in its "\\?\" form, which has none (and
// takes the path as written: "." and ".." must already be folded, as
// AbsolutePath does). A path that is not UTF-8 has no such form (nothing).
std::optional<std::wstring> SystemPath(std::string_view utf8Path);

}  // namespace fendrill::win32
