#include "split.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

#include "checksum_file.h"
#include "copy.h"
#include "hash_pool.h"
#include "engine_texts.h"
#include "operation_log.h"
#include "paths.h"
#include "piece_set.h"
#include "par2/io.h"
#include "progress.h"
#include "set_writer.h"

namespace fendrill {

std::uint32_t ReadPieceSizeField(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (text.empty()) return 0;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return 0;
  }
  return static_cast<std::uint32_t>(value);
}

std::uint64_t PieceSizeBytes(std::uint32_t sizeValue, int unit) {
  switch (unit) {
    case kUnitKB: return std::uint64_t{sizeValue} << 10;
    case kUnitMB: return std::uint64_t{sizeValue} << 20;
    default: return sizeValue;
  }
}

namespace {

// One split, step by step.
class Splitter {
 public:
  explicit Splitter(const SplitRequest& r)
      : r_(r), source_(r.source), clock_(r.clock ? *r.clock : SystemClock()) {}

  SplitOutcome Run() {
    // A split stopped by an error may have left the source part-read.
    if (!r_.streamed) source_.Rewind();
    total_ = r_.streamed ? kUnknownTotal : source_.Length();
    pieceSize_ = r_.pieceSize;
    if (const auto why = CheckSizes()) return *why;

    title_ = r_.streamed ? r_.sourceName : source_.DisplayTitle();
    StartProgress();
    if (const auto busy = OpenPiecesFolder()) {
      progress_->Hide();
      return *busy == SetWriter::Busy::Reading ? Refuse(Refusal::BeingRead, Said::BeingRead)
                                               : Refuse(Refusal::BeingWritten, Said::BeingWritten);
    }
    try {
      WriteSet();
    } catch (const par2::Par2Error&) {
      // Only the recovery files' layout refuses, before anything is placed.
      hashes_.reset();
      set_->Discard();
      set_.reset();
      if (madeFolder_) r_.files.RemoveEmptyFolder(folder_);
      progress_->Hide();
      return Refuse(Refusal::NoRecovery, Said::NoRecovery);
    } catch (...) {
      // A file error or a stop: nothing this split wrote may stay, and no
      // hash job may still be reading it.
      hashes_.reset();
      set_->Discard();
      set_.reset();
      if (madeFolder_) r_.files.RemoveEmptyFolder(folder_);
      throw;
    }
    if (!success_) {
      // The source changed while it was read: no set of it is placed, and a
      // folder made for it goes again.
      set_.reset();
      if (madeFolder_) r_.files.RemoveEmptyFolder(folder_);
    }
    r_.reporter.Conclude({success_ ? Said::SplitSucceeded : Said::SplitFailed});
    progress_->Hide();
    AppendSplitRecord(r_.log, clock_, r_.streamed ? r_.sourceName : source_.FullPath(), count_);

    outcome_.kind = OperationOutcome::Finished;
    outcome_.bytesAddUp = success_;
    outcome_.pieceCount = count_;
    outcome_.selfMergeWritten = batchWritten_;
    outcome_.recoveryFiles = recoveryFiles_;
    outcome_.folder = folder_;
    return outcome_;
  }

 private:
  SplitOutcome Refuse(Refusal why, Said what) {
    r_.reporter.Tell({what});
    outcome_.refusal = why;
    return outcome_;
  }

  std::optional<SplitOutcome> CheckSizes() {
    if (pieceSize_ == 0) return Refuse(Refusal::SizeZero, Said::SizeZero);
    if (!r_.streamed) {
      if (pieceSize_ > total_) return Refuse(Refusal::PieceLarger, Said::PieceLarger);
      if (pieceSize_ < total_ / 1000) return Refuse(Refusal::TooManyPieces, Said::TooManyPieces);
    }
    return std::nullopt;
  }

  void StartProgress() {
    // The count of full pieces; a stream's is not known.
    progress_.emplace(r_.progress, r_.streamed ? 0 : total_ / pieceSize_, total_, r_.stop);
    progress_->Start(Text(texts::kSplitProgressStart));
  }

  // Makes and holds the pieces folder, locked for writing; who holds it when
  // another split or a merge does. What an earlier, killed split of this
  // title left there goes.
  std::optional<SetWriter::Busy> OpenPiecesFolder() {
    const std::string parent = !r_.outputFolder.empty() ? AbsolutePath(r_.outputFolder)
                               : r_.streamed            ? AbsolutePath(".")
                                                        : FolderOf(source_.FullPath());
    folder_ = JoinPath(parent, PiecesFolderName(r_.streamed ? title_ : source_.FileName()));
    // Pieces as private as their source; a stream's pieces are new files and
    // take what the umask leaves.
    std::optional<unsigned> mode = r_.streamed ? std::nullopt : source_.Permissions();
    if (mode) *mode &= 0777;
    SetWriter::Busy busy = SetWriter::Busy::Writing;
    set_ = SetWriter::Open(r_.files, folder_, title_, mode, &madeFolder_, &busy);
    if (!set_) return busy;
    return std::nullopt;
  }

  // The checksum pass: piece k's digest is job k - 1 of `hashes_`, and a
  // RangeBytesHook given to the pool sees piece k's bytes as job k - 1's,
  // each once and in order. A file's own bytes are hashed from the source
  // beside the copy (its pages are cached, where a piece's may be fresh
  // pages or shared blocks never read); a stream's from each piece, right
  // behind its writer.
  void StartHashes() {
    if (!r_.writeManifest) return;
    // The recovery data, when asked for, is computed from the same bytes;
    // it makes each piece's pass a few times the work, so every core hashes.
    RangeBytesHook alsoRecovery;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    unsigned threads = 0;
    if (recovery_) {
      alsoRecovery = [this](std::size_t job, std::uint64_t, std::span<const char> bytes) {
        if (job < recovery_->PieceCount()) recovery_->Feed(job + 1, bytes);
      };
      threads = cores;
    } else if (!r_.streamed) {
      // Where the pieces share the source's blocks the copy takes no time,
      // and the split lasts as long as its hashes: as many pieces at once
      // as there are cores. Elsewhere workers start only as the copy gets
      // ahead of them.
      threads = static_cast<unsigned>(std::min<std::uint64_t>(cores, total_ / pieceSize_ + 1));
    }
    hashes_ = std::make_unique<HashPool>(threads, r_.stop, std::move(alsoRecovery));
    if (!r_.streamed) hashSource_ = source_.Duplicate();
  }

  // Starts piece k's digest, before its bytes are copied, and those of the
  // next pieces: a piece takes longer to hash than to copy, and the last
  // one's hash would otherwise end well after its copy. The job that follows
  // the piece's writer is returned; it reads through a second handle of the
  // piece being written, which every platform gives (a reader opened by
  // name beside the writer is one that share modes refuse).
  std::optional<std::size_t> HashPiece(std::uint64_t k, const std::string& name, const OpenFile& part) {
    if (!hashes_) return std::nullopt;
    if (hashSource_) {
      constexpr std::uint64_t kPiecesAhead = 2;
      const std::uint64_t expected = total_ / pieceSize_ + 1;
      const std::uint64_t upTo = std::max(k, std::min(k + kPiecesAhead, expected));
      for (; hashedUpTo_ < upTo; ++hashedUpTo_) {
        const std::uint64_t start = hashedUpTo_ * pieceSize_;
        const std::uint64_t length = start < total_ ? std::min(pieceSize_, total_ - start) : 0;
        hashes_->Submit(hashSource_, start, length, source_.FullPath());
      }
      return std::nullopt;
    }
    return hashes_->SubmitFollowing(part, 0, pieceSize_, set_->Shown(name));
  }

  // The digests, once every piece is copied. They are those of the pieces
  // only when the source held what it said: otherwise no set is placed.
  std::vector<std::string> FinishHashes() {
    if (!hashes_) return {};
    std::vector<std::string> digests = hashes_->Wait();
    ThrowIfStopped(r_.stop);
    return digests;
  }

  // Every piece, its digest taken beside its copy when the set gets a
  // checksum file.
  std::vector<std::string> WritePieces() {
    CopyBuffer buffer(static_cast<std::size_t>(std::min<std::uint64_t>(pieceSize_, kCopyBufferSize)));
    StartHashes();
    std::uint64_t lastRead = 0;
    for (count_ = 1;; ++count_) {
      ThrowIfStopped(r_.stop);
      const std::string name = PieceName(title_, count_);
      progress_->Writing(Text(texts::kSplitProgressPiece) + name);
      const std::unique_ptr<OpenFile> part = set_->Create(name);
      const std::optional<std::size_t> following = HashPiece(count_, name, *part);
      std::uint64_t copied = 0;
      const ChunkCallback onChunk = [&](std::uint64_t n) {
        progress_->Add(n);
        copied += n;
        if (following) hashes_->Advance(*following, copied);
      };
      // The kernel's copy, which shares blocks where the file system can,
      // except where the buffer is faster.
      lastRead = CopyBytes(r_.files, source_, *part, pieceSize_, buffer, onChunk, FastCopy::UnlessSlower);
      if (following) hashes_->Finish(*following, lastRead);
      progress_->PieceDone(count_, Text(texts::kSplitProgressPiece) + name);
      if (lastRead < pieceSize_) break;
    }
    // A stream's length is what was read of it.
    success_ = r_.streamed || lastRead + (count_ - 1) * pieceSize_ == total_;
    lastLength_ = lastRead;
    return FinishHashes();
  }

  void WriteSet() {
    // A source of known length fixes the recovery set before the first
    // piece, so the checksum pass computes the recovery data as it reads.
    if (r_.recovery && !r_.streamed && r_.writeManifest)
      recovery_.emplace(source_, title_, total_, pieceSize_, r_.recovery, r_.stop);
    const std::vector<std::string> digests = WritePieces();
    ThrowIfStopped(r_.stop);
    if (!success_) {
      set_->Discard();
      return;
    }
    if (r_.recovery) WriteRecovery();
    set_->Create(NameFileName(title_))->Write(EncodeStoredName(r_.sourceName));

    std::optional<std::string> line;
    if (success_ && r_.createBatch) line = SelfMergeLine(title_, count_, r_.sourceName);
    const bool tooLong = line && line->size() > kLongestCommandLine;
    if (line && !tooLong) {
      set_->Create(SelfMergeFileName(title_))->Write(*line);
      batchWritten_ = true;
    }
    if (r_.writeManifest) set_->Create(ManifestFileName(title_))->Write(ManifestText(title_, digests));

    // The last moment a stop leaves nothing behind: from here the older set
    // of this title gives way to the new one.
    ThrowIfStopped(r_.stop);
    PlaceSet();
    if (success_ && r_.createBatch && !line) r_.reporter.Tell({Said::SelfMergeUnsafeName});
    if (tooLong) r_.reporter.Tell({Said::SelfMergeTooLong});
  }

  // The older set of this title, every file of it (pieces past a gap, a
  // self-merge file or checksums this split does not write), gives way to
  // the new one only once the new one is whole.
  void PlaceSet() { set_->PlaceAll(); }

  // Computed on the checksum pass when the source's length was known;
  // otherwise from the pieces, just written and so in the page cache.
  void WriteRecovery() {
    progress_->Start(Text(texts::kSplitProgressRecovery));
    if (recovery_ && recovery_->PieceCount() == count_) {
      recoveryFiles_ = recovery_->Finish(*set_);
      return;
    }
    std::vector<std::uint64_t> lengths(static_cast<std::size_t>(count_), pieceSize_);
    lengths.back() = lastLength_;
    recoveryFiles_ = WriteRecoveryFiles(*set_, title_, lengths, r_.recovery, r_.stop);
  }

  const SplitRequest& r_;
  OpenFile& source_;
  Clock& clock_;
  SplitOutcome outcome_;
  std::uint64_t total_ = 0;
  std::uint64_t pieceSize_ = 0;
  std::string title_;
  std::string folder_;
  bool madeFolder_ = false;
  std::uint64_t lastLength_ = 0;
  std::vector<std::string> recoveryFiles_;
  std::optional<SplitRecovery> recovery_;
  std::unique_ptr<SetWriter> set_;
  std::optional<ProgressReporter> progress_;
  std::unique_ptr<HashPool> hashes_;
  std::shared_ptr<OpenFile> hashSource_;
  std::uint64_t hashedUpTo_ = 0;  // pieces whose hash has started
  std::uint64_t count_ = 1;
  bool success_ = false;
  bool batchWritten_ = false;
};

}  // namespace

SplitOutcome SplitFile(const SplitRequest& request) { return Splitter(request).Run(); }

}  // namespace fendrill
