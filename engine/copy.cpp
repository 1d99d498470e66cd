#include "copy.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "file_error.h"

namespace fendrill {

namespace {
// How much the kernel moves between two calls back: small enough that a stop
// request is seen quickly, large enough to cost nothing.
constexpr std::uint64_t kKernelChunk = 16ull << 20;

std::size_t PageSize() {
  const long page = ::sysconf(_SC_PAGESIZE);
  return page > 0 ? static_cast<std::size_t>(page) : 4096;
}
}  // namespace

std::span<char> CopyBuffer::Get(const std::string& path) {
  if (!data_) {
    // The kernel's copy into and out of user memory runs at full speed only
    // on page-aligned buffers.
    const std::size_t page = PageSize();
    const std::size_t size = (std::max<std::size_t>(capacity_, 1) + page - 1) / page * page;
    void* p = nullptr;
    if (::posix_memalign(&p, page, size) != 0) ThrowFileError(path, ENOMEM);
    data_.reset(static_cast<char*>(p));
  }
  return {data_.get(), capacity_};
}

std::uint64_t CopyBytes(OpenFile& from, OpenFile& to, std::uint64_t limit, CopyBuffer& buffer,
                        const ChunkCallback& onChunk) {
  std::uint64_t moved = 0;
  const int in = from.NativeHandle();
  const int out = to.NativeHandle();
  bool kernel = in >= 0 && out >= 0;
  while (moved < limit && kernel) {
    const std::size_t want = static_cast<std::size_t>(std::min(limit - moved, kKernelChunk));
    const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, want, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Not every pair of files can be copied in the kernel (other file
      // systems, special files); the buffer does the rest.
      if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
          errno == EBADF || errno == ETXTBSY || errno == EPERM) {
        kernel = false;
        break;
      }
      // Say which side failed: a read error names the source.
      const int e = errno;
      ThrowFileError(e == ENOSPC || e == EFBIG || e == EDQUOT ? to.FullPath() : from.FullPath(), e);
    }
    if (n == 0) {
      // End of the source, or a file the kernel reports as empty (procfs):
      // let a plain read confirm.
      kernel = false;
      break;
    }
    moved += static_cast<std::uint64_t>(n);
    if (onChunk) onChunk(static_cast<std::uint64_t>(n));
  }
  if (moved >= limit) return moved;
  const std::span<char> space = buffer.Get(from.FullPath());
  while (moved < limit) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(limit - moved, space.size()));
    const std::size_t got = from.Read(space.first(want));
    if (got == 0) break;
    to.Write(std::span<const char>(space.data(), got));
    moved += got;
    if (onChunk) onChunk(got);
    if (got < want) break;
  }
  return moved;
}

}  // namespace fendrill
