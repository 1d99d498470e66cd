// Piece hashes on the pool, checked against OpenSSL's one-shot digest of the
// same bytes and against sha256sum's known value for "abc".
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <thread>

#include "hash_pool.h"
#include "test_support.h"

namespace fendrill::test {
namespace {

TEST(HashPool, RangesOfAFileHashAsTheirBytes) {
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  TempDir dir;
  const std::string bytes = PatternBytes((3 << 20) + 17, 3);
  WriteFile(dir / "f", bytes);
  PosixFileService files;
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
  PosixFileService files;
  const auto folder = files.OpenFolder(dir.path().string());
  const std::unique_ptr<PendingOutput> out = folder->CreateOutput("out", dir / "out", 0600);
  const int fd = static_cast<int>(out->Handle().value);
  HashPool pool(2);
  const std::size_t whole = pool.SubmitFollowing(*out, 0, bytes.size(), dir / "out");
  const std::size_t shortOne = pool.SubmitFollowing(*out, 0, bytes.size(), dir / "out");
  std::uint64_t written = 0;
  for (std::size_t step : {std::size_t{1} << 20, std::size_t{3} << 20, std::size_t{1} << 20}) {
    // Garbage first, then the real bytes: a job that read ahead of Advance
    // would see the garbage.
    const std::string junk(step, 'x');
    ASSERT_EQ(::pwrite(fd, junk.data(), step, static_cast<off_t>(written)), static_cast<ssize_t>(step));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(::pwrite(fd, bytes.data() + written, step, static_cast<off_t>(written)),
              static_cast<ssize_t>(step));
    written += step;
    pool.Advance(whole, written);
    if (written == (4u << 20)) pool.Finish(shortOne, written);
  }
  pool.Finish(whole, written);
  const auto got = pool.Wait();
  EXPECT_EQ(got[whole], Sha256Hex(bytes));
  EXPECT_EQ(got[shortOne], Sha256Hex(bytes.substr(0, 4 << 20)));
}

}  // namespace
}  // namespace fendrill::test
