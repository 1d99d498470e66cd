// The system's own words for a Windows error code, for failures our texts
// do not name.
#pragma once

#include <string>

namespace fendrill::win32 {

// The reason for `code` (a GetLastError value) in UTF-8, in Simplified
// Chinese when the system has that text and in its own language otherwise,
// on one line; "Windows 错误 <code>" when it has none.
std::string SystemReason(unsigned long code);

}  // namespace fendrill::win32
