// The file service on Windows, on the W calls only (names are UTF-8 to the
// engine and UTF-16 to the system). Share modes are the system's own:
// "exclusive" admits no other opener, "deny writers" admits readers only.
// A held folder is opened without FILE_SHARE_DELETE, so that it cannot be
// renamed, moved or removed while it is held; the readers' and writer's
// locks of a folder are LockFileEx locks, which the system drops when their
// holder ends however it ends.
#pragma once

#include <string>

#include "file_service.h"

namespace fendrill {

class Win32FileService : public FileService {
 public:
  Opened OpenReadExclusive(const std::string& path) override;
  Opened OpenReadDenyWrite(const std::string& path) override;
  std::unique_ptr<Folder> OpenFolder(const std::string& path, bool followLast = true) override;
  std::unique_ptr<Folder> MakeFolder(const std::string& path, bool* made) override;
  bool RemoveEmptyFolder(const std::string& path) override;
  PathKind KindOf(const std::string& path) override;
};

namespace win32 {

// Whether the last component of `path` is one of the names Windows gives its
// devices in every folder (CON, NUL, COM1, ...), with or without an extension.
bool IsDeviceName(const std::string& path);
// Whether `path` names something other than a file of its own name: the
// device namespace ("\\.\..."), a stream of a file ("a.txt:s"), or a last
// component the system cuts short ("a." and "a " are "a").
bool IsAliasName(const std::string& path);

// An open file of the service around a HANDLE it now owns (a standard
// stream, a file opened elsewhere); reads and writes go through the
// handle's own position when `positioned` is false, as a pipe needs.
std::unique_ptr<OpenFile> WrapHandle(void* handle, std::string shownPath, bool positioned);

}  // namespace win32

}  // namespace fendrill
