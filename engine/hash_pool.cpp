#include "hash_pool.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "aligned_memory.h"
#include "file_error.h"
#include "hasher.h"

namespace fendrill {

namespace {

// Small enough to stay in the core's own cache between the read and the
// hash, and to keep eight workers' memory small: verify's whole peak is
// under 8 MiB with eight workers (it was near 16 with 1 MiB each).
constexpr std::size_t kHashBuffer = 128 << 10;

// Queued jobs per worker before Submit waits: enough that a worker never
// runs dry, few enough that a set of thousands of pieces holds a handful of
// handles at a time.
constexpr std::size_t kQueuedPerWorker = 2;

}  // namespace

std::string Sha256Hex(const std::string& bytes) { return HexOf(Hasher::Digest(DigestKind::kSha256, bytes)); }

HashPool::HashPool(unsigned threads, const StopSignal* stop, RangeBytesHook onBytes)
    : stop_(stop), onBytes_(std::move(onBytes)) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  limit_ = threads ? threads : std::min(cores, 8u);
}

HashPool::~HashPool() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
    queue_.clear();
  }
  ready_.notify_all();
  written_.notify_all();
  room_.notify_all();
  for (auto& t : workers_) t.join();
}

std::size_t HashPool::Submit(const OpenFile& file, std::uint64_t offset, std::uint64_t length,
                             const std::string& shownPath) {
  std::unique_ptr<OpenFile> own = file.Duplicate();
  if (!own) ThrowFileError(shownPath, FileFault::NotPermitted);
  return Enqueue(std::move(own), offset, length, shownPath, false);
}

std::size_t HashPool::Submit(std::shared_ptr<OpenFile> file, std::uint64_t offset, std::uint64_t length,
                             const std::string& shownPath) {
  return Enqueue(std::move(file), offset, length, shownPath, false);
}

std::size_t HashPool::SubmitFollowing(const OpenFile& file, std::uint64_t offset, std::uint64_t length,
                                      const std::string& shownPath) {
  std::unique_ptr<OpenFile> own = file.Duplicate();
  if (!own) ThrowFileError(shownPath, FileFault::NotPermitted);
  return Enqueue(std::move(own), offset, length, shownPath, true);
}

void HashPool::Advance(std::size_t job, std::uint64_t written) {
  {
    std::lock_guard lock(mutex_);
    progress_[job].bytes = written;
  }
  written_.notify_all();
}

void HashPool::Finish(std::size_t job, std::uint64_t written) {
  {
    std::lock_guard lock(mutex_);
    progress_[job].bytes = written;
    progress_[job].finished = true;
  }
  written_.notify_all();
}

std::size_t HashPool::WorkersStarted() {
  std::lock_guard lock(mutex_);
  return workers_.size();
}

std::uint64_t HashPool::Available(std::unique_lock<std::mutex>& lock, const Job& job, std::uint64_t done) {
  if (!job.following) return job.length - done;
  written_.wait(lock, [&] {
    const Written& w = progress_[job.index];
    return closing_ || w.finished || w.bytes > done;
  });
  // A pool closed under a writer that never finished: the digest is never read.
  if (closing_ && !progress_[job.index].finished) return 0;
  return std::min(progress_[job.index].bytes, job.length) - std::min(done, job.length);
}

std::size_t HashPool::Enqueue(std::shared_ptr<OpenFile> file, std::uint64_t offset, std::uint64_t length,
                              const std::string& shownPath, bool following) {
  std::unique_lock lock(mutex_);
  // A following job's writer is the caller, who finishes it before its next
  // submission, so every queued job can end while the caller waits here.
  room_.wait(lock, [this] { return closing_ || queue_.size() < kQueuedPerWorker * limit_; });
  const std::size_t index = digests_.size();
  digests_.emplace_back();
  progress_.push_back({0, !following});
  queue_.push_back({index, std::move(file), offset, length, shownPath, following});
  ++pending_;
  // A worker for every job no idle worker will take: one woken a moment ago
  // still counts as idle until it runs.
  if (queue_.size() > idle_ && workers_.size() < limit_) workers_.emplace_back([this] { Work(); });
  ready_.notify_one();
  return index;
}

std::vector<std::string> HashPool::Wait() {
  std::unique_lock lock(mutex_);
  done_.wait(lock, [this] { return pending_ == 0; });
  if (error_) std::rethrow_exception(error_);
  return digests_;
}

void HashPool::Hash(Job& job, std::span<char> buffer) {
  Hasher c(DigestKind::kSha256);
  std::uint64_t done = 0;
  for (;;) {
    std::uint64_t left;
    {
      std::unique_lock wait(mutex_);
      left = Available(wait, job, done);
    }
    if (left == 0 || (stop_ && stop_->Requested())) break;
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
    std::size_t n = 0;
    try {
      n = job.file->ReadAt(job.offset + done, buffer.first(want));
    } catch (const FileError& e) {
      throw FileError(job.shownPath, e.fault(), e.nativeCode(), e.reason());
    }
    if (n == 0) break;
    c.Update(buffer.data(), n);
    if (onBytes_) onBytes_(job.index, done, std::span<const char>(buffer.data(), n));
    done += n;
  }
  std::string digest = c.FinishHex();
  std::lock_guard lock(mutex_);
  digests_[job.index] = std::move(digest);
}

void HashPool::Work() {
  std::unique_ptr<char, AlignedDeleter> buffer;
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    ready_.wait(lock, [this] { return closing_ || !queue_.empty(); });
    --idle_;
    if (queue_.empty()) return;
    Job job = std::move(queue_.front());
    queue_.pop_front();
    room_.notify_one();
    const bool skip = error_ != nullptr;
    lock.unlock();
    std::exception_ptr failure;
    if (!skip) {
      try {
        if (!buffer) {
          void* p = AllocateAligned(4096, kHashBuffer);
          if (!p) ThrowFileError(job.shownPath, FileFault::NoMemory);
          buffer.reset(static_cast<char*>(p));
        }
        Hash(job, {buffer.get(), kHashBuffer});
      } catch (...) {
        failure = std::current_exception();
      }
    }
    job.file.reset();
    lock.lock();
    if (failure && !error_) error_ = failure;
    if (--pending_ == 0) done_.notify_all();
  }
}

}  // namespace fendrill
