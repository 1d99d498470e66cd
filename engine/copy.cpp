#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "file_service.h"

namespace fendrill {

namespace {
// How much the kernel moves between two calls back to the display.
constexpr std::uint64_t kKernelChunk = 64ull << 20;
}  // namespace

std::uint64_t CopyBytesImpl(OpenFile& from, OpenFile& to, std::uint64_t limit,
                            std::span<char> buffer, void (*onChunk)(void*, std::uint64_t), void* ctx) {
  std::uint64_t moved = 0;
  int in = from.NativeHandle();
  int out = to.NativeHandle();
  bool kernel = in >= 0 && out >= 0;
  while (moved < limit && kernel) {
    std::size_t want = static_cast<std::size_t>(std::min(limit - moved, kKernelChunk));
    ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, want, 0);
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
      int e = errno;
      ThrowFileError(e == ENOSPC || e == EFBIG || e == EDQUOT ? to.FullPath() : from.FullPath(), e);
    }
    if (n == 0) {
      // End of the source, or a file the kernel reports as empty (procfs):
      // let a plain read confirm.
      kernel = false;
      break;
    }
    moved += static_cast<std::uint64_t>(n);
    onChunk(ctx, static_cast<std::uint64_t>(n));
  }
  while (moved < limit) {
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(limit - moved, buffer.size()));
    std::size_t got = from.Read(buffer.first(want));
    if (got == 0) break;
    to.Write(std::span<const char>(buffer.data(), got));
    moved += got;
    onChunk(ctx, got);
    if (got < want) break;
  }
  return moved;
}

}  // namespace fendrill
