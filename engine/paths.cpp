#include "paths.h"

#include <vector>

#include "file_service.h"

namespace fendrill {

namespace {

#if defined(_WIN32)
bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The end of a share root's component starting at `from`: the next
// separator, or the end.
std::size_t ComponentEnd(const std::string& path, std::size_t from) {
  while (from < path.size() && !IsPathSeparator(path[from])) ++from;
  return from;
}
#endif

// How many leading bytes of `path` are its root: "/" on POSIX; "C:\",
// "\\server\share\", "\\?\C:\" and "\\?\UNC\server\share\" on Windows, and
// there also "\" (the current drive's root) and "C:" (a drive's current
// folder), which are not absolute.
std::size_t RootLength(const std::string& path) {
#if defined(_WIN32)
  const auto sep = [&](std::size_t i) { return i < path.size() && IsPathSeparator(path[i]); };
  if (sep(0) && sep(1)) {
    std::size_t at = 2;
    // The long forms: "\\?\C:\..." and "\\?\UNC\server\share\...".
    if (path.size() > 3 && (path[2] == '?' || path[2] == '.') && sep(3)) {
      at = 4;
      if (path.size() >= at + 2 && IsDriveLetter(path[at]) && path[at + 1] == ':')
        return sep(at + 2) ? at + 3 : at + 2;
      if (path.compare(at, 3, "UNC") == 0 && sep(at + 3)) at += 4;
      else return ComponentEnd(path, at) + (sep(ComponentEnd(path, at)) ? 1 : 0);
    }
    const std::size_t server = ComponentEnd(path, at);
    if (!sep(server)) return server;
    const std::size_t share = ComponentEnd(path, server + 1);
    return sep(share) ? share + 1 : share;
  }
  if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == ':') return sep(2) ? 3 : 2;
  return sep(0) ? 1 : 0;
#else
  return !path.empty() && path[0] == '/' ? 1 : 0;
#endif
}

// The root in its written form: separators as the platform writes them.
std::string WrittenRoot(const std::string& root) {
  std::string out = root;
  for (char& c : out)
    if (IsPathSeparator(c)) c = kPathSeparator;
  return out;
}

std::size_t LastSeparator(const std::string& path) {
  for (std::size_t i = path.size(); i > 0; --i)
    if (IsPathSeparator(path[i - 1])) return i - 1;
  return std::string::npos;
}

}  // namespace

bool IsPathSeparator(char c) {
#if defined(_WIN32)
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

bool IsAbsolutePath(const std::string& path) {
  const std::size_t root = RootLength(path);
#if defined(_WIN32)
  // "\x" and "C:x" still depend on the current drive or its folder.
  return root > 2 || (root == 2 && IsPathSeparator(path[0]));
#else
  return root > 0;
#endif
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (IsPathSeparator(folder.back())) return folder + name;
#if defined(_WIN32)
  if (folder.size() == 2 && folder[1] == ':') return folder + name;
#endif
  return folder + kPathSeparator + name;
}

std::string FolderOf(const std::string& path) {
  const std::size_t root = RootLength(path);
  const std::size_t sep = LastSeparator(path);
  if (sep == std::string::npos || sep < root) {
    if (root > 0) return WrittenRoot(path.substr(0, root));
    return ".";
  }
  if (sep + 1 == root || sep == 0) return WrittenRoot(path.substr(0, root ? root : 1));
  return path.substr(0, sep);
}

std::string BaseName(const std::string& path) {
  const std::size_t sep = LastSeparator(path);
  const std::size_t from = sep == std::string::npos ? 0 : sep + 1;
#if defined(_WIN32)
  // "C:name": the name after the drive.
  if (from == 0 && RootLength(path) == 2) return path.substr(2);
#endif
  return path.substr(from);
}

std::string AbsolutePath(const std::string& path) {
  std::string full = path;
  if (!IsAbsolutePath(full)) {
    const std::string cwd = CurrentFolder();
    if (cwd.empty()) return path;
#if defined(_WIN32)
    const std::size_t root = RootLength(full);
    if (root == 1) {
      // "\x": on the current folder's drive or share.
      full = cwd.substr(0, RootLength(cwd)) + full.substr(1);
    } else if (root == 2) {
      // "C:x": in the current folder when it is on that drive; else from
      // the drive's root, the only folder of another drive known here.
      const bool sameDrive = cwd.size() >= 2 && cwd[1] == ':' &&
                             (cwd[0] | 0x20) == (full[0] | 0x20);
      full = sameDrive ? JoinPath(cwd, full.substr(2)) : full.substr(0, 2) + kPathSeparator + full.substr(2);
    } else {
      full = JoinPath(cwd, full);
    }
#else
    full = JoinPath(cwd, full);
#endif
  }
  // Drop "." and empty components and fold "..", without touching the disk
  // so that a symbolic link in the name is kept as the user gave it.
  const std::size_t root = RootLength(full);
  std::vector<std::string> parts;
  std::size_t i = root;
  while (i <= full.size()) {
    std::size_t j = i;
    while (j < full.size() && !IsPathSeparator(full[j])) ++j;
    std::string part = full.substr(i, j - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(std::move(part));
    }
    i = j + 1;
  }
  std::string out = WrittenRoot(full.substr(0, root));
#if defined(_WIN32)
  // A share named without its trailing separator ("\\server\share").
  if (!out.empty() && !IsPathSeparator(out.back())) out += kPathSeparator;
#endif
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += kPathSeparator;
    out += parts[k];
  }
  return out;
}

}  // namespace fendrill
