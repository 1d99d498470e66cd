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

// The chunks a fed job's worker, once it has caught up, waits for before it
// goes on: a quarter of the ring.
constexpr std::size_t kFedBatch = HashPool::kRingBuffers / 4;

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
  return Enqueue(std::move(own), offset, length, shownPath, Kind::Whole);
}

std::size_t HashPool::Submit(std::shared_ptr<OpenFile> file, std::uint64_t offset, std::uint64_t length,
                             const std::string& shownPath) {
  return Enqueue(std::move(file), offset, length, shownPath, Kind::Whole);
}

std::size_t HashPool::SubmitFed(std::shared_ptr<OpenFile> file, std::uint64_t offset, std::uint64_t length,
                                const std::string& shownPath) {
  return Enqueue(std::move(file), offset, length, shownPath, Kind::Fed);
}

std::span<char> HashPool::Lend() {
  std::lock_guard lock(mutex_);
  if (!ring_) {
    void* p = AllocateAligned(4096, kRingBuffers * kRingBuffer);
    // Without the ring every chunk is read again from the file, as before.
    if (!p) return {};
    ring_.reset(static_cast<char*>(p));
    for (std::size_t i = kRingBuffers; i-- > 0;) freeBuffers_.push_back(ring_.get() + i * kRingBuffer);
  }
  if (freeBuffers_.empty()) return {};
  char* b = freeBuffers_.back();
  freeBuffers_.pop_back();
  return {b, kRingBuffer};
}

void HashPool::Feed(std::size_t job, std::span<const char> bytes) {
  {
    std::lock_guard lock(mutex_);
    if (bytes.empty()) {
      freeBuffers_.push_back(const_cast<char*>(bytes.data()));
      return;
    }
    Written& w = progress_[job];
    w.chunks.push_back(bytes);
    // A worker that caught up is woken for a few chunks at once, not for
    // every one: the copy's thread pays for each wake.
    if (!w.waiting || w.chunks.size() < kFedBatch) return;
  }
  written_.notify_all();
}

void HashPool::ReadRest(std::size_t job) {
  {
    std::lock_guard lock(mutex_);
    progress_[job].readRest = true;
  }
  written_.notify_all();
}

std::size_t HashPool::SubmitFollowing(const OpenFile& file, std::uint64_t offset, std::uint64_t length,
                                      const std::string& shownPath) {
  std::unique_ptr<OpenFile> own = file.Duplicate();
  if (!own) ThrowFileError(shownPath, FileFault::NotPermitted);
  return Enqueue(std::move(own), offset, length, shownPath, Kind::Following);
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
  if (job.fed) {
    // The rest of a fed range is in the file already; a range that ended
    // early ends there.
    const Written& w = progress_[job.index];
    const std::uint64_t end = w.finished ? std::min(w.bytes, job.length) : job.length;
    return end - std::min(done, end);
  }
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
                              const std::string& shownPath, Kind kind) {
  std::unique_lock lock(mutex_);
  // A following job's writer is the caller, who finishes it before its next
  // submission, so every queued job can end while the caller waits here.
  room_.wait(lock, [this] { return closing_ || queue_.size() < kQueuedPerWorker * limit_; });
  const std::size_t index = digests_.size();
  digests_.emplace_back();
  progress_.emplace_back();
  progress_.back().finished = kind == Kind::Whole;
  queue_.push_back({index, std::move(file), offset, length, shownPath, kind == Kind::Following, kind == Kind::Fed});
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

std::span<const char> HashPool::NextFed(std::unique_lock<std::mutex>& lock, const Job& job, bool* ended) {
  Written& waited = progress_[job.index];
  if (waited.chunks.empty()) {
    waited.waiting = true;
    written_.wait(lock, [&] {
      const Written& w = progress_[job.index];
      return closing_ || w.chunks.size() >= kFedBatch || w.readRest || w.finished;
    });
  }
  Written& w = progress_[job.index];
  w.waiting = false;
  if (!closing_ && !w.chunks.empty()) {
    const std::span<const char> chunk = w.chunks.front();
    w.chunks.pop_front();
    return chunk;
  }
  *ended = closing_ || !w.readRest;
  return {};
}

void HashPool::GiveBack(const char* buffer) {
  std::lock_guard lock(mutex_);
  freeBuffers_.push_back(const_cast<char*>(buffer));
}

void HashPool::Hash(Job& job, std::unique_ptr<char, AlignedDeleter>& own) {
  Hasher c(DigestKind::kSha256);
  std::uint64_t done = 0;
  // A fed job's chunks first, each buffer back in the ring once hashed;
  // then, after ReadRest, the rest of its range from the file.
  bool ended = false;
  while (job.fed && !ended) {
    std::span<const char> chunk;
    {
      std::unique_lock wait(mutex_);
      chunk = NextFed(wait, job, &ended);
    }
    if (chunk.empty()) break;
    if (stop_ && stop_->Requested()) ended = true;
    else c.Update(chunk.data(), chunk.size());
    try {
      if (!ended && onBytes_) onBytes_(job.index, done, chunk);
    } catch (...) {
      GiveBack(chunk.data());
      throw;
    }
    GiveBack(chunk.data());
    done += chunk.size();
  }
  while (!ended) {
    std::uint64_t left;
    {
      std::unique_lock wait(mutex_);
      left = Available(wait, job, done);
    }
    if (left == 0 || (stop_ && stop_->Requested())) break;
    if (!own) {
      void* p = AllocateAligned(4096, kHashBuffer);
      if (!p) ThrowFileError(job.shownPath, FileFault::NoMemory);
      own.reset(static_cast<char*>(p));
    }
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, kHashBuffer));
    std::size_t n = 0;
    try {
      n = job.file->ReadAt(job.offset + done, std::span<char>(own.get(), want));
    } catch (const FileError& e) {
      throw FileError(job.shownPath, e.fault(), e.nativeCode(), e.reason());
    }
    if (n == 0) break;
    c.Update(own.get(), n);
    if (onBytes_) onBytes_(job.index, done, std::span<const char>(own.get(), n));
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
        Hash(job, buffer);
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
