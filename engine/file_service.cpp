#include "file_service.h"

#include "paths.h"

namespace fendrill {

std::size_t OpenFile::ReadAt(std::uint64_t, std::span<char>) {
  ThrowFileError(FullPath(), FileFault::NotPermitted);
}

std::string OpenFile::FileName() const { return BaseName(FullPath()); }

}  // namespace fendrill
