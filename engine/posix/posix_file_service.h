// The file service on POSIX systems. Share modes are advisory flock locks,
// the closest POSIX comes; folders are held by descriptor and everything in
// them is reached with the *at calls.
#pragma once

#include "file_service.h"

namespace fendrill {

class PosixFileService : public FileService {
 public:
  Opened OpenReadExclusive(const std::string& path) override;
  Opened OpenReadDenyWrite(const std::string& path) override;
  std::unique_ptr<Folder> OpenFolder(const std::string& path, bool followLast = true) override;
  std::unique_ptr<Folder> MakeFolder(const std::string& path, bool* made) override;
  bool RemoveEmptyFolder(const std::string& path) override;
  PathKind KindOf(const std::string& path) override;
  // copy_file_range, for two files that both have a descriptor.
  std::optional<std::uint64_t> CopyFast(OpenFile& from, OpenFile& to, std::uint64_t limit, FastCopy when) override;
};

// Raises FileError for `path` from the current errno.
[[noreturn]] void ThrowFileError(const std::string& path);
// Which file an open descriptor is; nothing when it cannot be looked at.
std::optional<FileIdentity> DescriptorIdentity(int fd);

}  // namespace fendrill
