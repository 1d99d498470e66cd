// Page-aligned blocks for copy and hash buffers. The C library of mingw has
// no aligned_alloc (its free cannot release such a block), so the two
// platforms allocate and free through these.
#pragma once

#include <cstddef>
#include <cstdlib>
#if defined(_WIN32)
#include <malloc.h>
#endif

namespace fendrill {

// `size` bytes aligned to `alignment` (a power of two); null when memory
// cannot be had. Released only by FreeAligned.
inline void* AllocateAligned(std::size_t alignment, std::size_t size) {
#if defined(_WIN32)
  return ::_aligned_malloc(size, alignment);
#else
  // aligned_alloc wants a multiple of the alignment.
  return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
#endif
}

inline void FreeAligned(void* block) {
#if defined(_WIN32)
  ::_aligned_free(block);
#else
  std::free(block);
#endif
}

struct AlignedDeleter {
  void operator()(char* block) const { FreeAligned(block); }
};

}  // namespace fendrill
