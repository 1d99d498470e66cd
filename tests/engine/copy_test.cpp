#include "copy.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "stop.h"
#include "test_support.h"

namespace fendrill::test {
namespace {

struct Files {
  TempDir dir;
  WatchedFiles files;
  std::string bytes = PatternBytes(3 * kCopyBufferSize + 123, 5);
  std::unique_ptr<OpenFile> from;
  std::unique_ptr<OpenFile> to;
  Files() {
    WriteFile(dir / "from", bytes);
    from = files.OpenReadDenyWrite(dir / "from");
    to = NewFileForWriting(dir / "to");
  }
};

TEST(Copy, TheKernelCopyTakesNoBufferAndStopsAtTheKnownLength) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows has no kernel copy between two open handles; every copy there takes the buffer";
#endif
  Files f;
  CopyBuffer buffer;
  std::uint64_t reported = 0;
  const std::uint64_t moved =
      CopyBytes(f.files, *f.from, *f.to, f.bytes.size(), buffer, [&](std::uint64_t n) { reported += n; });
  EXPECT_EQ(moved, f.bytes.size());
  EXPECT_EQ(reported, f.bytes.size());
  EXPECT_FALSE(buffer.allocated()) << "the kernel did the copying";
  const std::vector<std::string> calls = f.files.Calls();
  EXPECT_GE(std::count(calls.begin(), calls.end(), "CopyFast"), 1) << "the file service was asked for it";
  f.to.reset();
  EXPECT_TRUE(ReadFile(f.dir / "to") == f.bytes);
}

TEST(Copy, WithoutDescriptorsTheBufferIsPageAlignedAndTheBytesArrive) {
  Files f;
  // Fakes have no platform handle: the file service has no fast path for them.
  ForwardingFile from(std::move(f.from));
  ForwardingFile to(std::move(f.to));
  CopyBuffer buffer;
  std::uint64_t reported = 0;
  const std::uint64_t moved = CopyBytes(f.files, from, to, UINT64_MAX, buffer, [&](std::uint64_t n) { reported += n; });
  EXPECT_EQ(moved, f.bytes.size());
  EXPECT_EQ(reported, f.bytes.size());
  ASSERT_TRUE(buffer.allocated());
  const auto address = reinterpret_cast<std::uintptr_t>(buffer.Get("x").data());
#if defined(_WIN32)
  SYSTEM_INFO system{};
  ::GetSystemInfo(&system);
  const std::uintptr_t page = system.dwPageSize;
#else
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
#endif
  EXPECT_EQ(address % page, 0u);
  EXPECT_EQ(buffer.Get("x").size(), kCopyBufferSize);
}

TEST(Copy, AStopRaisedBetweenChunksEndsTheCopyThere) {
  Files f;
  ForwardingFile from(std::move(f.from));
  ForwardingFile to(std::move(f.to));
  CopyBuffer buffer;
  StopSignal stop;
  std::uint64_t reported = 0;
  EXPECT_THROW(CopyBytes(f.files, from, to, UINT64_MAX, buffer,
                         [&](std::uint64_t n) {
                           reported += n;
                           stop.Request();
                           ThrowIfStopped(&stop);
                         }),
               OperationStopped);
  EXPECT_EQ(reported, kCopyBufferSize) << "one chunk, then the stop";
}

}  // namespace
}  // namespace fendrill::test
