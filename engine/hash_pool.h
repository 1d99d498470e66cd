// SHA-256 of byte ranges of open files, several at once on a small pool of
// threads: one piece per core, each worker with one bounded buffer.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fendrill {

class HashPool {
 public:
  // At most `threads` workers (0: one per core, no more than eight), started
  // as jobs arrive.
  explicit HashPool(unsigned threads = 0);
  ~HashPool();
  HashPool(const HashPool&) = delete;
  HashPool& operator=(const HashPool&) = delete;

  // Hashes `length` bytes of `fd` from `offset`, read through the page cache.
  // The pool takes its own duplicate of `fd`. `shownPath` names the file in
  // a read error. Returns the job's number, from 0.
  std::size_t Submit(int fd, std::uint64_t offset, std::uint64_t length, const std::string& shownPath);
  // Waits for every job; raises the first job's FileError. The digests in
  // lowercase hex, by job number; a range that ended early hashes what it
  // held, so it never matches a digest of the full range.
  std::vector<std::string> Wait();

 private:
  struct Job {
    std::size_t index;
    int fd;
    std::uint64_t offset, length;
    std::string shownPath;
  };
  void Work();

  unsigned limit_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable done_;
  std::deque<Job> queue_;
  std::vector<std::thread> workers_;
  std::vector<std::string> digests_;
  std::size_t pending_ = 0;
  unsigned idle_ = 0;
  bool closing_ = false;
  std::exception_ptr error_;
};

// The lowercase hex SHA-256 of `bytes`.
std::string Sha256Hex(const std::string& bytes);

}  // namespace fendrill
