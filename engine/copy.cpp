#include "copy.h"

#include <algorithm>

#include "file_error.h"

namespace fendrill {

namespace {
// How much the fast path moves between two calls back: small enough that a
// stop request is seen quickly, large enough to cost nothing.
constexpr std::uint64_t kFastChunk = 16ull << 20;
}  // namespace

std::span<char> CopyBuffer::Get(const std::string& path) {
  if (!data_) {
    // The kernel's copy into and out of user memory runs at full speed only
    // on page-aligned buffers.
    const std::size_t page = MemoryPageSize();
    const std::size_t size = (std::max<std::size_t>(capacity_, 1) + page - 1) / page * page;
    void* p = AllocateAligned(page, size);
    if (!p) ThrowFileError(path, FileFault::NoMemory);
    data_.reset(static_cast<char*>(p));
  }
  return {data_.get(), capacity_};
}

std::uint64_t CopyBytes(FileService& files, OpenFile& from, OpenFile& to, std::uint64_t limit,
                        CopyBuffer& buffer, const ChunkCallback& onChunk, FastCopy fast) {
  std::uint64_t moved = 0;
  while (moved < limit) {
    const std::optional<std::uint64_t> n = files.CopyFast(from, to, std::min(limit - moved, kFastChunk), fast);
    // No fast path for these two files; or the end of the source, or a file
    // the kernel reports as empty (procfs): let a plain read confirm.
    if (!n || *n == 0) break;
    moved += *n;
    if (onChunk) onChunk(*n);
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
