// Helpers on '/'-separated paths.
#pragma once

#include <string>

namespace fendrill {

std::string JoinPath(const std::string& folder, const std::string& name);
std::string FolderOf(const std::string& path);
std::string BaseName(const std::string& path);
// An absolute, normalised form of `path` (the file need not exist).
std::string AbsolutePath(const std::string& path);

}  // namespace fendrill
