// Piece hashes on the pool, checked against OpenSSL's one-shot digest of the
// same bytes and against sha256sum's known value for "abc".
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <atomic>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "hash_pool.h"
#include "native_file_service.h"
#include "test_support.h"

namespace fendrill::test {

namespace {
// Writes at `offset` through the system's own handle, beside the file
// object's own writes.
bool WriteAt(PlatformHandle handle, std::uint64_t offset, const char* bytes, std::size_t size) {
#if defined(_WIN32)
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD put = 0;
  return ::WriteFile(reinterpret_cast<HANDLE>(handle.value), bytes, static_cast<DWORD>(size), &put, &at) &&
         put == size;
#else
  return ::pwrite(static_cast<int>(handle.value), bytes, size, static_cast<off_t>(offset)) ==
         static_cast<ssize_t>(size);
#endif
}
}  // namespace
namespace {

TEST(HashPool, RangesOfAFileHashAsTheirBytes) {
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  TempDir dir;
  const std::string bytes = PatternBytes((3 << 20) + 17, 3);
  WriteFile(dir / "f", bytes);
  NativeFileService files;
  Opened f = files.OpenReadDenyWrite(dir / "f");
  ASSERT_TRUE(f);
  HashPool pool(2);
  pool.Submit(*f, 0, 1 << 20, dir / "f");
  pool.Submit(*f, 1 << 20, bytes.size() - (1 << 20), dir / "f");
  pool.Submit(*f, 0, 0, dir / "f");
  // Past the end: what the range held, never a digest of the full range.
  pool.Submit(*f, bytes.size() - 5, 100, dir / "f");
  // The pool holds its own handles: the caller may close its file.
  f.reset();
  const auto got = pool.Wait();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0], Sha256Hex(bytes.substr(0, 1 << 20)));
  EXPECT_EQ(got[1], Sha256Hex(bytes.substr(1 << 20)));
  EXPECT_EQ(got[2], Sha256Hex(""));
  EXPECT_EQ(got[3], Sha256Hex(bytes.substr(bytes.size() - 5)));
}

// A following job reads only what the writer has said is written, so it
// hashes the final bytes even while they are still being written, and a
// range that ends short hashes what it holds.
TEST(HashPool, AFollowingJobKeepsBehindItsWriter) {
  TempDir dir;
  const std::string bytes = PatternBytes(5 << 20, 8);
  NativeFileService files;
  const auto folder = files.OpenFolder(dir.path().string());
  const std::unique_ptr<PendingOutput> out = folder->CreateOutput("out", dir / "out", 0600);
  const PlatformHandle handle = out->Handle();
  HashPool pool(2);
  const std::size_t whole = pool.SubmitFollowing(*out, 0, bytes.size(), dir / "out");
  const std::size_t shortOne = pool.SubmitFollowing(*out, 0, bytes.size(), dir / "out");
  std::uint64_t written = 0;
  for (std::size_t step : {std::size_t{1} << 20, std::size_t{3} << 20, std::size_t{1} << 20}) {
    // Garbage first, then the real bytes: a job that read ahead of Advance
    // would see the garbage.
    const std::string junk(step, 'x');
    ASSERT_TRUE(WriteAt(handle, written, junk.data(), step));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(WriteAt(handle, written, bytes.data() + written, step));
    written += step;
    pool.Advance(whole, written);
    if (written == (4u << 20)) pool.Finish(shortOne, written);
  }
  pool.Finish(whole, written);
  const auto got = pool.Wait();
  EXPECT_EQ(got[whole], Sha256Hex(bytes));
  EXPECT_EQ(got[shortOne], Sha256Hex(bytes.substr(0, 4 << 20)));
}

// A worker starts for every job no idle worker can take, up to the limit:
// jobs that wait for their writers all run at once, however fast they came.
TEST(HashPool, EveryWaitingJobGetsAWorkerUpToTheLimit) {
  TempDir dir;
  WriteFile(dir / "f", PatternBytes(1 << 20, 4));
  NativeFileService files;
  Opened f = files.OpenReadDenyWrite(dir / "f");
  ASSERT_TRUE(f);
  for (const unsigned jobs : {3u, 5u, 9u}) {
    SCOPED_TRACE(jobs);
    HashPool pool(6);
    // One worker idle beforehand: it must not stand for every job to come.
    pool.Submit(*f, 0, 0, dir / "f");
    pool.Wait();
    std::vector<std::size_t> following;
    for (unsigned j = 0; j < jobs; ++j) following.push_back(pool.SubmitFollowing(*f, 0, 1 << 20, dir / "f"));
    EXPECT_EQ(pool.WorkersStarted(), std::min(jobs, 6u));
    for (const std::size_t j : following) pool.Finish(j, 1 << 20);
    const auto got = pool.Wait();
    for (const std::size_t j : following) EXPECT_EQ(got[j], got[following.front()]);
  }
}

// The bytes hook sees every byte of every job once, each job's in order,
// whichever thread hashed it; a long queue of jobs holds only a few handles
// at a time.
TEST(HashPool, TheBytesHookSeesEveryJobsBytesInOrderAndFewHandlesAreHeld) {
  TempDir dir;
  const std::string bytes = PatternBytes((2 << 20) + 333, 6);
  WriteFile(dir / "f", bytes);
  NativeFileService files;
  Opened f = files.OpenReadDenyWrite(dir / "f");
  ASSERT_TRUE(f);
  const auto openHandles = [] {
#if defined(_WIN32)
    DWORD n = 0;
    ::GetProcessHandleCount(::GetCurrentProcess(), &n);
    return static_cast<std::size_t>(n);
#else
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
#endif
  };
  const std::size_t before = openHandles();
  std::mutex m;
  std::map<std::size_t, std::string> seen;
  std::atomic<std::size_t> mostHeld{0};
  const auto hook = [&](std::size_t job, std::uint64_t offset, std::span<const char> b) {
    const std::size_t held = openHandles();
    for (std::size_t was = mostHeld; held > was && !mostHeld.compare_exchange_weak(was, held);) {
    }
    std::lock_guard lock(m);
    EXPECT_EQ(offset, seen[job].size()) << "job " << job;
    seen[job].append(b.data(), b.size());
  };
  constexpr unsigned kThreads = 3;
  constexpr std::size_t kJobs = 200;
  {
    HashPool pool(kThreads, nullptr, hook);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    for (std::size_t j = 0; j < kJobs; ++j) {
      const std::uint64_t offset = (j * 7919) % bytes.size(), length = (j * 104729) % (bytes.size() - offset + 1);
      ranges.emplace_back(offset, length);
      EXPECT_EQ(pool.Submit(*f, offset, length, dir / "f"), j);
    }
    const auto got = pool.Wait();
    for (std::size_t j = 0; j < kJobs; ++j) {
      const std::string want = bytes.substr(ranges[j].first, ranges[j].second);
      EXPECT_EQ(got[j], Sha256Hex(want)) << j;
      EXPECT_EQ(seen[j], want) << j;
    }
  }
  // Each worker's job and its listing of the handles, the queue's jobs and
  // one being submitted: a few per worker, never one per job.
  if (before == 0) {
    // Wine counts no handles (GetProcessHandleCount gives 0): only the
    // bytes are held to here.
    RecordProperty("handles", "not counted on this system");
    return;
  }
  EXPECT_LE(mostHeld.load(), before + 4 * kThreads + 1);
  EXPECT_EQ(openHandles(), before);
}

}  // namespace
}  // namespace fendrill::test
