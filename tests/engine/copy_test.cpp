#include "copy.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <linux/magic.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/vfs.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "file_error.h"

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
      ASSERT_EQ(from->Read(head), head.size());
      std::uint64_t reported = 0;
      // Its known length: the kernel's copy has no end to confirm by a read.
      const std::uint64_t length = bytes.size() - head.size();
      const std::uint64_t moved =
          CopyBytes(files, *from, *to, length, buffer, [&](std::uint64_t n) { reported += n; }, when);
      EXPECT_EQ(moved, length);
      EXPECT_EQ(reported, moved);
      EXPECT_EQ(buffer.allocated(), tmpfs && when == FastCopy::UnlessSlower);
      to.reset();
      EXPECT_TRUE(ReadFile(dir / "to") == bytes.substr(head.size()));
      std::filesystem::remove(PathOf(dir / "to"));
    }
  }
  if (folders == 0) GTEST_SKIP() << "no ext4 or tmpfs folder at hand";
#endif
}

#if !defined(_WIN32)
// The folders the streaming copy is tried in: the temporary folder and
// /dev/shm, where they are ext4 or tmpfs.
std::vector<std::pair<std::filesystem::path, bool>> Ext4AndTmpfsFolders() {
  std::vector<std::pair<std::filesystem::path, bool>> found;
  for (const std::filesystem::path& parent : {std::filesystem::temp_directory_path(), std::filesystem::path("/dev/shm")}) {
    struct statfs fs {};
    if (::statfs(parent.c_str(), &fs) != 0 || (fs.f_type != TMPFS_MAGIC && fs.f_type != EXT4_SUPER_MAGIC)) continue;
    found.emplace_back(parent, fs.f_type == EXT4_SUPER_MAGIC);
  }
  return found;
}
#endif

// A streaming copy (the merge's) moves exactly the bytes asked for, through
// the system's own way on ext4 and a buffer on tmpfs, from where the source
// stands to where the output stands, both left just past them: under one
// pipe load, exactly one, and many across the copy's own chunks, ending off
// every boundary; and a copy that stops short of the source's end leaves
// the rest to be read.
TEST(Copy, AStreamingCopyMovesExactlyTheBytesAskedForFromWhereBothFilesStand) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows has no kernel copy between two open handles";
#else
  const auto folders = Ext4AndTmpfsFolders();
  if (folders.empty()) GTEST_SKIP() << "no ext4 or tmpfs folder at hand";
  struct Case {
    const char* what;
    std::uint64_t length;  // bytes to copy
    std::uint64_t after;   // bytes of the source left after them
  };
  const Case cases[] = {
      {"under the kernel's own pipe", 40 << 10, 0},
      {"one pipe load exactly", 1 << 20, 0},
      {"many pipe loads across chunks", (17ull << 20) + 4097, 0},
      {"stopping short of the end", (3ull << 20) + 5, 70001},
  };
  for (const auto& [parent, ext4] : folders) {
    TempDir dir(parent);
    WatchedFiles files;
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << parent << ": " << c.what);
      const std::string skipped(100, 'h');
      const std::string bytes = PatternBytes(c.length + c.after, static_cast<std::uint32_t>(c.length));
      WriteFile(dir / "from", skipped + bytes);
      std::unique_ptr<OpenFile> from = files.OpenReadDenyWrite(dir / "from");
      ASSERT_NE(from, nullptr);
      std::string head(skipped.size(), '\0');
      ASSERT_EQ(from->Read(head), head.size());
      std::unique_ptr<OpenFile> to = NewFileForWriting(dir / "to");
      const std::string kept = "kept head";
      to->Write(kept);
      CopyBuffer buffer;
      std::uint64_t reported = 0;
      const std::uint64_t moved =
          CopyBytes(files, *from, *to, c.length, buffer, [&](std::uint64_t n) { reported += n; }, FastCopy::Streaming);
      EXPECT_EQ(moved, c.length);
      EXPECT_EQ(reported, moved);
      // On tmpfs a buffer is faster than the kernel's copy, except within
      // one load of the kernel's own 64 KiB pipe.
      EXPECT_EQ(buffer.allocated(), !ext4 && c.length > (64 << 10));
      // Both positions just past the bytes copied.
      std::string rest(c.after + 1, '\0');
      EXPECT_EQ(from->Read(rest), c.after);
      EXPECT_TRUE(rest.substr(0, c.after) == bytes.substr(c.length));
      to->Write(std::string("!"));
      to.reset();
      from.reset();
      EXPECT_TRUE(ReadFile(dir / "to") == kept + bytes.substr(0, c.length) + "!");
    }
  }
#endif
}

// A streaming copy whose write fails says so, naming the output, and the
// bytes it had read but not written reach no later copy on the same thread.
// The file size limit makes the write fail partway through a pipe load.
TEST(Copy, AFailedStreamingWriteNamesTheOutputAndLeavesNothingForTheNextCopy) {
#if defined(_WIN32)
  GTEST_SKIP() << "no file size limit on Windows";
#else
  const auto folders = Ext4AndTmpfsFolders();
  if (folders.empty()) GTEST_SKIP() << "no ext4 or tmpfs folder at hand";
  // Past the limit the write says EFBIG instead of raising SIGXFSZ.
  struct sigaction ignore {}, before {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &before), 0);
  for (const auto& [parent, ext4] : folders) {
    SCOPED_TRACE(::testing::Message() << parent);
    TempDir dir(parent);
    WatchedFiles files;
    const std::string first = PatternBytes(3 << 20, 21);
    const std::string second = PatternBytes((2 << 20) + 333, 22);
    WriteFile(dir / "first", first);
    WriteFile(dir / "second", second);
    {
      std::unique_ptr<OpenFile> from = files.OpenReadDenyWrite(dir / "first");
      ASSERT_NE(from, nullptr);
      std::unique_ptr<OpenFile> to = NewFileForWriting(dir / "cut");
      struct rlimit limit {}, old {};
      ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
      limit = old;
      limit.rlim_cur = (1 << 20) + (300 << 10);  // in the middle of the second pipe load
      ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
      CopyBuffer buffer;
      std::optional<FileError> failed;
      try {
        CopyBytes(files, *from, *to, first.size(), buffer, nullptr, FastCopy::Streaming);
      } catch (const FileError& e) {
        failed = e;
      }
      ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old), 0);
      ASSERT_TRUE(failed.has_value()) << "the write past the limit failed";
      EXPECT_EQ(failed->fault(), FileFault::TooLarge);
      EXPECT_EQ(failed->path(), to->FullPath());
      to.reset();
      EXPECT_TRUE(ReadFile(dir / "cut") == first.substr(0, limit.rlim_cur)) << "what was written is the start";
    }
    std::unique_ptr<OpenFile> from = files.OpenReadDenyWrite(dir / "second");
    ASSERT_NE(from, nullptr);
    std::unique_ptr<OpenFile> to = NewFileForWriting(dir / "whole");
    CopyBuffer buffer;
    EXPECT_EQ(CopyBytes(files, *from, *to, second.size(), buffer, nullptr, FastCopy::Streaming), second.size());
    to.reset();
    EXPECT_TRUE(ReadFile(dir / "whole") == second) << "nothing of the first copy came along (ext4: " << ext4 << ")";
  }
  ::sigaction(SIGXFSZ, &before, nullptr);
#endif
}

}  // namespace
}  // namespace fendrill::test
