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

#include "aligned_memory.h"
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
  // As Submit, for a range whose bytes the caller hands over as it reads
  // them, in buffers lent from the pool's ring (Lend, Feed), so that they
  // are read once. From ReadRest on, the job reads the rest of its range
  // from `file` itself; Finish gives the range's final length.
  std::size_t SubmitFed(std::shared_ptr<OpenFile> file, std::uint64_t offset, std::uint64_t length,
                        const std::string& shownPath);
  // A ring buffer of kRingBuffer bytes, or an empty span when every one is
  // waiting to be hashed.
  std::span<char> Lend();
  // The next bytes of a fed job, from the start of a lent buffer; the
  // buffer goes back to the ring once they are hashed. No bytes: the
  // buffer goes back at once.
  void Feed(std::size_t job, std::span<const char> bytes);
  // A fed job reads the rest of its range, from what was fed, from its file.
  void ReadRest(std::size_t job);

  static constexpr std::size_t kRingBuffers = 16;
  static constexpr std::size_t kRingBuffer = 256 << 10;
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
    bool fed = false;
  };
  // How far a following job's range is written, by job number; a fed job's
  // bytes not yet hashed, and whether it reads the rest itself.
  struct Written {
    std::uint64_t bytes = 0;
    bool finished = true;
    bool readRest = false;
    bool waiting = false;  // its worker waits for chunks
    std::deque<std::span<const char>> chunks;
  };
  enum class Kind { Whole, Following, Fed };
  std::size_t Enqueue(std::shared_ptr<OpenFile> file, std::uint64_t offset, std::uint64_t length,
                      const std::string& shownPath, Kind kind);
  // A fed job's next chunk, waiting for it; empty when the job reads the
  // rest itself or has ended (`*ended`). Called with the lock held.
  std::span<const char> NextFed(std::unique_lock<std::mutex>& lock, const Job& job, bool* ended);
  // Bytes of `job` that can be hashed beyond `done`; 0 when it has ended.
  // Waits while the writer is behind. Called with the lock held.
  std::uint64_t Available(std::unique_lock<std::mutex>& lock, const Job& job, std::uint64_t done);
  void Work();
  // A lent buffer back in the ring.
  void GiveBack(const char* buffer);
  // Hashes the job's range; `own` is the worker's buffer, made when the job
  // first reads its file.
  void Hash(Job& job, std::unique_ptr<char, AlignedDeleter>& own);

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
  std::unique_ptr<char, AlignedDeleter> ring_;
  std::vector<char*> freeBuffers_;
  std::vector<std::string> digests_;
  std::size_t pending_ = 0;
  unsigned idle_ = 0;
  bool closing_ = false;
  std::exception_ptr error_;
};

// The lowercase hex SHA-256 of `bytes`.
std::string Sha256Hex(const std::string& bytes);

}  // namespace fendrill
