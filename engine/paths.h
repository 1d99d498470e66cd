// Helpers on paths in the platform's form: '/'-separated on POSIX; on
// Windows '\' or '/', under a drive ("C:\") or a share ("\\server\share\")
// root, and written back with '\'.
#pragma once

#include <string>

namespace fendrill {

// The separator the platform writes between components.
#if defined(_WIN32)
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

bool IsPathSeparator(char c);
// Whether `path` names the same place whatever the current folder is.
bool IsAbsolutePath(const std::string& path);
std::string JoinPath(const std::string& folder, const std::string& name);
std::string FolderOf(const std::string& path);
std::string BaseName(const std::string& path);
// An absolute, normalised form of `path` (the file need not exist).
std::string AbsolutePath(const std::string& path);

}  // namespace fendrill
