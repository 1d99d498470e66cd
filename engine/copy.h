// The one copy routine: moves bytes between two open files in the file
// service's fast way (the kernel's own copy), or through a bounded buffer
// where it has none.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <span>

#include "aligned_memory.h"
#include "file_service.h"

namespace fendrill {

// The fallback buffer's size: large enough for disk speed, small enough to
// stay in the core's own cache between the read and the write (a 1 MiB
// buffer copied from tmpfs to ext4 at half the speed, in most runs), and
// memory stays flat whatever the piece size.
inline constexpr std::size_t kCopyBufferSize = 256 << 10;

// A page-aligned buffer, taken from the system only the first time a copy
// needs it (the kernel's copy needs none) and never zero-filled.
class CopyBuffer {
 public:
  explicit CopyBuffer(std::size_t capacity = kCopyBufferSize) : capacity_(capacity) {}
  // The buffer; raises FileError (NoMemory, naming `path`) when memory
  // cannot be had.
  std::span<char> Get(const std::string& path);
  std::size_t capacity() const { return capacity_; }
  bool allocated() const { return data_ != nullptr; }

 private:
  std::size_t capacity_;
  std::unique_ptr<char, AlignedDeleter> data_;
};

// Called after every chunk with the bytes it moved. It may raise (a stop
// request) to end the copy there.
using ChunkCallback = std::function<void(std::uint64_t bytes)>;

// Moves up to `limit` bytes from `from`'s current position to `to`'s.
// Returns the bytes moved; fewer than `limit` only at the end of `from`.
// `fast` says when the file service's own copy is taken before the buffer.
std::uint64_t CopyBytes(FileService& files, OpenFile& from, OpenFile& to, std::uint64_t limit,
                        CopyBuffer& buffer, const ChunkCallback& onChunk, FastCopy fast = FastCopy::Always);

}  // namespace fendrill
