// SHA-256 of byte ranges of open files, several at once on a small pool of
// threads: one range per worker, each worker with one small buffer.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "file_service.h"
#include "stop.h"

namespace fendrill {

// Handed every chunk of a job's bytes just after they are hashed, on the
// worker's thread: the job's number, the chunk's offset within the job's
// range, the bytes. Each job's chunks come in order and once each; chunks
// of different jobs come on different threads at once. It may raise: the
// job then fails as a read error would.
using RangeBytesHook = std::function<void(std::size_t job, std::uint64_t offset, std::span<const char> bytes)>;

class HashPool {
 public:
  // At most `threads` workers (0: one per core, no more than eight), started
  // as jobs arrive. When `stop` is requested, the workers leave their jobs
  // unfinished at the next chunk, and Wait returns at once after them.
  // `onBytes`, when given, sees every byte hashed.
  explicit HashPool(unsigned threads = 0, const StopSignal* stop = nullptr, RangeBytesHook onBytes = {});
  ~HashPool();
  HashPool(const HashPool&) = delete;
  HashPool& operator=(const HashPool&) = delete;

  // Hashes `length` bytes of `file` from `offset`, read through the page
  // cache. The pool takes its own duplicate of the file, so the caller may
  // close it. `shownPath` names the file in a read error. Returns the job's
  // number, from 0. Waits while many jobs are queued, so that a long set
  // never holds more than a few handles and buffers at once.
  std::size_t Submit(const OpenFile& file, std::uint64_t offset, std::uint64_t length, const std::string& shownPath);
  // As Submit, on a handle the caller shares with the pool (one duplicate
  // serving many ranges of one file); it must allow ReadAt.
  std::size_t Submit(std::shared_ptr<OpenFile> file, std::uint64_t offset, std::uint64_t length,
                     const std::string& shownPath);
  // As Submit, for a range still being written: the job hashes only what
  // Advance has said is there, so it keeps pace with the writer and ends
  // just after it. Finish gives the range's final length (at most `length`).
  std::size_t SubmitFollowing(const OpenFile& file, std::uint64_t offset, std::uint64_t length,
                              const std::string& shownPath);
  void Advance(std::size_t job, std::uint64_t written);
  void Finish(std::size_t job, std::uint64_t written);
  // Waits for every job; raises the first job's FileError. The digests in
  // lowercase hex, by job number; a range that ended early hashes what it
  // held, so it never matches a digest of the full range. After a stop the
  // digests are incomplete: the caller checks its stop signal.
  std::vector<std::string> Wait();

  // The workers this pool has started so far.
  std::size_t WorkersStarted();

 private:
  struct Job {
    std::size_t index;
    std::shared_ptr<OpenFile> file;
    std::uint64_t offset, length;
    std::string shownPath;
    bool following = false;
  };
  // How far a following job's range is written, by job number.
  struct Written {
    std::uint64_t bytes = 0;
    bool finished = true;
  };
  std::size_t Enqueue(std::shared_ptr<OpenFile> file, std::uint64_t offset, std::uint64_t length,
                      const std::string& shownPath, bool following);
  // Bytes of `job` that can be hashed beyond `done`; 0 when it has ended.
  // Waits while the writer is behind. Called with the lock held.
  std::uint64_t Available(std::unique_lock<std::mutex>& lock, const Job& job, std::uint64_t done);
  void Work();
  void Hash(Job& job, std::span<char> buffer);

  unsigned limit_;
  const StopSignal* stop_;
  RangeBytesHook onBytes_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable done_;
  std::condition_variable written_;
  std::condition_variable room_;
  std::vector<Written> progress_;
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
