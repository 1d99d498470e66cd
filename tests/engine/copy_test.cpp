/*
 * Copies patterned files between two open files with CopyBytes and checks which way the bytes
 * went, how many were reported and that they arrived intact. Whether the CopyBuffer was allocated
 * is the witness: it stays unallocated when the kernel does the work. Files opened by the file
 * service can take the kernel's way, while wrapping them in ForwardingFile forces the buffer. The
 * progress callback adds up what each step moved, and that sum has to match the count returned.
 */
#include "copy.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "stop.h"
#include "test_support.h"

namespace fendrill::test {
namespace {

// Members are destroyed in reverse order, so both open files are closed before the file service
// goes and before the folder is removed.
struct Files {
  TempDir dir;
  WatchedFiles files;
  // Three full buffers and 123 bytes more, so a copy through the buffer has to go round several
  // times and end on a partly filled one.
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
  // At least one call, not exactly one: the kernel may move less than it was asked for, and the
  // copy then asks again.
  EXPECT_GE(std::count(calls.begin(), calls.end(), "CopyFast"), 1) << "the file service was asked for it";
  f.to.reset();
  EXPECT_TRUE(ReadFile(f.dir / "to") == f.bytes);
}

TEST(Copy, WithoutDescriptorsTheBufferIsPageAlignedAndTheBytesArrive) {
  Files f;
  // Fakes have no platform handle: the file service has no fast path for them.
  ForwardingFile from(std::move(f.from));
  // The wrappers now own both files; f.from and f.to are null from here on.
  ForwardingFile to(std::move(f.to));
  CopyBuffer buffer;
  std::uint64_t reported = 0;
  // With no known length to stop at, the copy runs until the source ends, so the count returned is
  // the file's size.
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
                           // Counts the chunk before raising the stop, so the sum holds exactly
                           // the one buffer moved when the exception leaves the callback.
                           reported += n;
                           stop.Request();
                           ThrowIfStopped(&stop);
                         }),
               OperationStopped);
  EXPECT_EQ(reported, kCopyBufferSize) << "one chunk, then the stop";
}

// A copy that takes the kernel's way unless it is slower goes through the
// buffer on tmpfs and through the kernel on ext4, every byte intact either
// way; asked for always, the kernel copies on both.
TEST(Copy, UnlessSlowerTheBufferCarriesTheBytesOnTmpfsAndTheKernelOnExt4) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows has no kernel copy between two open handles";
#else
  std::vector<std::filesystem::path> parents{std::filesystem::temp_directory_path(), "/dev/shm"};
  int folders = 0;
  for (const auto& parent : parents) {
    struct statfs fs {};
    // Folders on other file systems, or absent ones, are passed over, as nothing is expected of
    // them here.
    if (::statfs(parent.c_str(), &fs) != 0 || (fs.f_type != TMPFS_MAGIC && fs.f_type != EXT4_SUPER_MAGIC)) continue;
    ++folders;
    const bool tmpfs = fs.f_type == TMPFS_MAGIC;
    TempDir dir(parent);
    WatchedFiles files;
    // Past one buffer, starting and ending off a block boundary.
    const std::string bytes = PatternBytes(2 * kCopyBufferSize + 4097, 9);
    WriteFile(dir / "from", bytes);
    for (const FastCopy when : {FastCopy::Always, FastCopy::UnlessSlower}) {
      SCOPED_TRACE(::testing::Message() << parent << (when == FastCopy::Always ? " always" : " unless slower"));
      std::unique_ptr<OpenFile> from = files.OpenReadDenyWrite(dir / "from");
      ASSERT_NE(from, nullptr);
      std::unique_ptr<OpenFile> to = NewFileForWriting(dir / "to");
      CopyBuffer buffer;
      // Off the start, as every piece but a split's first begins.
      std::string head(100, '\0');
      // Reading moves the file's position to 100 and the copy goes on from there, which leaves 2 *
      // kCopyBufferSize + 3997 bytes.
      ASSERT_EQ(from->Read(head), head.size());
      std::uint64_t reported = 0;
      // Its known length: the kernel's copy has no end to confirm by a read.
      const std::uint64_t length = bytes.size() - head.size();
      const std::uint64_t moved =
          CopyBytes(files, *from, *to, length, buffer, [&](std::uint64_t n) { reported += n; }, when);
      EXPECT_EQ(moved, length);
      EXPECT_EQ(reported, moved);
      // Of the four combinations only tmpfs with UnlessSlower uses the buffer.
      EXPECT_EQ(buffer.allocated(), tmpfs && when == FastCopy::UnlessSlower);
      to.reset();
      EXPECT_TRUE(ReadFile(dir / "to") == bytes.substr(head.size()));
      std::filesystem::remove(PathOf(dir / "to"));
    }
  }
  // Without a fitting folder the loop checked nothing, and that should not count as a pass.
  if (folders == 0) GTEST_SKIP() << "no ext4 or tmpfs folder at hand";
#endif
}

}  // namespace
}  // namespace fendrill::test
