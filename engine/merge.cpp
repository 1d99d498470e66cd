#include "merge.h"

#include <algorithm>
#include <vector>

#include "checksum_file.h"
#include "copy.h"
#include "engine_texts.h"
#include "hash_pool.h"
#include "operation_log.h"
#include "paths.h"
#include "piece_set.h"
#include "progress.h"
#include "set_writer.h"

namespace fendrill {

namespace {

std::string OutputPath(const std::string& folder, const std::string& outputName) {
  if (IsAbsolutePath(outputName)) return AbsolutePath(outputName);
  return AbsolutePath(JoinPath(folder, outputName));
}

// What the copy of every piece came to.
struct CopyResult {
  std::uint64_t written = 0;
  bool addsUp = true;
  std::optional<std::uint64_t> firstBad;  // the first piece whose digest differs
};

// One merge, step by step. Every check runs on the folders held from the
// start: the pieces' folder and the output's, each opened once. Nothing is
// looked up by path again after the checks, so a folder moved or swapped for
// a link meanwhile changes nothing.
class Merger {
 public:
  explicit Merger(const MergeRequest& r)
      : r_(r), set_(r.set), title_(r.set.pieceTitle), clock_(r.clock ? *r.clock : SystemClock()) {}

  MergeOutcome Run() {
    if (r_.outputName.empty()) return Refuse(Refusal::EmptyName, {Said::EmptyName});
    if (!r_.firstPiece) return Refuse(Refusal::NotHeld, {Said::NotHeld});
    outputPath_ = r_.outputStream ? r_.outputName : OutputPath(set_.folder, r_.outputName);
    if (!CheckSetNow() || !CheckOutputTarget() || !CheckOutputNotInSet() || !LoadDigests()) return outcome_;
    if (r_.onChecked) r_.onChecked();
    if (asking_ && !AskToReplace()) return outcome_;

    StartProgress();
    const CopyResult copied = CopyPieces();
    const bool addsUp = copied.addsUp && !copied.firstBad;
    if (addsUp && output_) {
      // Replacing a file must not lose it to a crash that persists the
      // rename before the data. A new name destroys nothing, and the pieces
      // are still there, so it is not worth waiting for the disk.
      if (replacing_) output_->Sync();
      output_->Place();
    }
    output_.reset();
    Report(copied, addsUp);

    outcome_.kind = OperationOutcome::Finished;
    outcome_.bytesAddUp = addsUp;
    outcome_.written = copied.written;
    outcome_.outputPath = outputPath_;
    outcome_.checked = digests_.has_value();
    return outcome_;
  }

 private:
  bool Refused(Refusal why, const Report& report) {
    r_.reporter.Tell(report);
    outcome_.refusal = why;
    return false;
  }
  MergeOutcome Refuse(Refusal why, const Report& report) {
    Refused(why, report);
    return outcome_;
  }
  bool Mismatch(std::uint64_t piece) {
    return Refused(Refusal::Mismatch, {Said::LengthMismatch, PieceName(title_, piece)});
  }

  // The set as it is now, not as discovery saw it. The folder stays held, so
  // no split starts in it while this merge reads.
  bool CheckSetNow() {
    pieces_ = r_.files.OpenFolder(set_.folder);
    const std::string chosenName = BaseName(set_.chosenPath);
    scan_ = ScanPieceSet(*pieces_, title_, chosenName, r_.firstPiece->Length());
    if (scan_.problem) return Refused(scan_.why, *scan_.problem);
    const std::vector<std::uint64_t>& lengths = set_.lengths;
    if (scan_.pieces.size() != lengths.size()) return Mismatch(std::min(scan_.pieces.size(), lengths.size()) + 1);
    // The held piece must be the one of that name in the folder now held: a
    // folder replaced since discovery holds another set.
    const std::optional<FileIdentity> held = r_.firstPiece->Identity();
    const FolderEntry chosen = pieces_->Look(chosenName);
    if (held && chosen.kind == FolderEntry::Regular && chosen.identity != *held)
      return Refused(Refusal::NotHeld, {Said::NotHeld});
    for (const std::uint64_t length : lengths) outcome_.expected += length;
    return true;
  }

  // The output's folder, held, and what its name holds now: a folder or a
  // special file is an error, a regular file a question.
  bool CheckOutputTarget() {
    if (r_.outputStream) return true;
    // A name ending in a slash names a folder, never a file to write.
    if (r_.outputName.back() == '/') {
      const PathKind kind = r_.files.KindOf(outputPath_);
      ThrowFileError(outputPath_, kind == PathKind::Folder    ? FileFault::IsFolder
                                  : kind == PathKind::Missing ? FileFault::NotFound
                                                              : FileFault::NotFolder);
    }
    const std::string folder = FolderOf(outputPath_);
    outputName_ = BaseName(outputPath_);
    if (folder == AbsolutePath(set_.folder)) {
      outputFolder_ = pieces_.get();
    } else {
      try {
        ownOutputFolder_ = r_.files.OpenFolder(folder, false);
      } catch (const FileError& e) {
        throw FileError(outputPath_, e.fault(), e.nativeCode(), e.reason());
      }
      outputFolder_ = ownOutputFolder_.get();
    }
    target_ = outputFolder_->LookThrough(outputName_);
    if (target_.kind == FolderEntry::Folder) ThrowFileError(outputPath_, FileFault::IsFolder);
    // A device, a FIFO or a link to one is not a file to replace, and in
    // /dev no link is (/dev/stdout may lead to a regular file). New files
    // and regular ones there, as in the tmpfs /dev/shm, are like any other.
    const FolderEntry::Kind named = outputFolder_->Look(outputName_).kind;
    const bool devNotRegular =
        outputPath_.rfind("/dev/", 0) == 0 && named != FolderEntry::Missing && named != FolderEntry::Regular;
    if (target_.kind == FolderEntry::Other || devNotRegular)
      throw FileError(outputPath_, FileFault::NotRegular, 0, Text(texts::kMergeNotRegularOutput));
    replacing_ = target_.kind == FolderEntry::Regular;
    // A link, dangling or not, is replaced, not followed: that is asked too.
    asking_ = replacing_ || named == FolderEntry::Link;
    return true;
  }

  // The output may not be one of the set's own files, by name or by being
  // the same file under another name; a stream redirected onto one counts.
  bool CheckOutputNotInSet() {
    bool own = false;
    std::optional<FileIdentity> identity;
    if (r_.outputStream) {
      identity = r_.outputStream->Identity();
    } else {
      own = outputFolder_ == pieces_.get() &&
            (IsPieceNameOf(outputName_, title_) || outputName_ == NameFileName(title_) ||
             outputName_ == SelfMergeFileName(title_) || outputName_ == ManifestFileName(title_));
      // Under a name a split of the set writes under, or in one of its
      // folders, the next split would take the file for its own.
      const std::string setFolder = AbsolutePath(set_.folder);
      const std::string outputFolder = FolderOf(outputPath_);
      if ((outputFolder_ == pieces_.get() && IsWritersName(outputName_, title_)) ||
          outputFolder == JoinPath(setFolder, StagingFolderName(title_)) ||
          outputFolder == JoinPath(setFolder, OlderSetFolderName(title_)))
        return Refused(Refusal::OutputInSet, {Said::OutputReserved});
      if (target_.kind != FolderEntry::Missing) identity = target_.identity;
    }
    if (!own && identity) {
      const auto same = [&](const FolderEntry& e) { return e.kind != FolderEntry::Missing && e.identity == *identity; };
      own = std::any_of(scan_.pieces.begin(), scan_.pieces.end(), same) || same(scan_.nameFile) ||
            same(scan_.batch) || same(scan_.manifest);
    }
    if (own) return Refused(Refusal::OutputInSet, {Said::OutputInSet});
    return true;
  }

  // The checksum file's digests, one for each piece, when the set has one.
  bool LoadDigests() {
    if (scan_.manifest.kind != FolderEntry::Regular) return true;
    digests_ = ReadManifest(*pieces_, title_);
    if (!digests_) return Refused(Refusal::Mismatch, {Said::ManifestUnreadable});
    const std::size_t count = set_.lengths.size();
    if (digests_->size() > count) return Refused(Refusal::Incomplete, {Said::PieceMissing, PieceName(title_, count + 1)});
    if (digests_->size() < count)
      return Refused(Refusal::Mismatch, {Said::DigestMismatch, PieceName(title_, digests_->size() + 1)});
    return true;
  }

  bool AskToReplace() {
    const bool replace = r_.reporter.Ask({Question::ReplaceOutput, r_.outputName});
    // A stop asked for while the question was up wins over its answer.
    ThrowIfStopped(r_.stop);
    if (!replace) outcome_.refusal = Refusal::ReplacementDeclined;
    return replace;
  }

  void StartProgress() {
    progress_.emplace(r_.progress, set_.lengths.size(), outcome_.expected, r_.stop);
    progress_->Start(Text(texts::kMergeProgressStart));
  }

  // A replaced file keeps its own permissions; a new one takes the first
  // piece's.
  void CreateOutput() {
    unsigned mode = replacing_ ? target_.mode : scan_.pieces.front().mode;
    if (!replacing_ && mode == 0) mode = 0644;
    output_ = outputFolder_->CreateOutput(outputName_, outputPath_, mode);
  }

  // Piece k, opened in the held folder; the piece held since discovery is
  // not opened again.
  OpenFile& OpenPiece(std::uint64_t k, std::unique_ptr<OpenFile>& opened) {
    const std::string name = PieceName(title_, k);
    if (name == BaseName(set_.chosenPath)) {
      r_.firstPiece->Rewind();
      return *r_.firstPiece;
    }
    Opened piece = pieces_->OpenRead(name);
    // A piece that was there a moment ago and now cannot be had.
    if (!piece) throw piece.error();
    opened = std::move(piece);
    return *opened;
  }

  CopyResult CopyPieces() {
    const std::vector<std::uint64_t>& lengths = set_.lengths;
    CopyBuffer buffer(static_cast<std::size_t>(std::clamp<std::uint64_t>(outcome_.expected, 1, kCopyBufferSize)));
    if (!r_.outputStream) CreateOutput();
    OpenFile& sink = r_.outputStream ? *r_.outputStream : *output_;
    CopyResult result;
    HashPool hashes(0, r_.stop);
    for (std::uint64_t k = 1; k <= lengths.size(); ++k) {
      ThrowIfStopped(r_.stop);
      const std::uint64_t length = lengths[static_cast<std::size_t>(k - 1)];
      std::unique_ptr<OpenFile> opened;
      OpenFile& piece = OpenPiece(k, opened);
      // The bytes the output really holds, read back right behind the copy
      // so that the last piece's hash ends just after it; a stream cannot be
      // read back, so there the piece's own bytes are hashed beside it.
      std::optional<std::size_t> following;
      if (digests_ && output_) following = hashes.SubmitFollowing(*output_, result.written, length, outputPath_);
      if (digests_ && !output_) hashes.Submit(piece, 0, length, piece.FullPath());
      progress_->Writing(Text(texts::kMergeProgressPiece) + PieceName(title_, k));
      std::uint64_t copied = 0;
      const ChunkCallback onChunk = [&](std::uint64_t n) {
        progress_->Add(n);
        copied += n;
        if (following) hashes.Advance(*following, copied);
      };
      // Exactly the discovered length, and the piece as long as that when
      // it was opened (measured then, or now for the piece held since
      // discovery): a piece that changed since discovery shows in one or
      // the other.
      const std::optional<std::uint64_t> atOpen = opened ? piece.LengthAtOpen() : std::nullopt;
      const std::uint64_t moved = CopyBytes(r_.files, piece, sink, length, buffer, onChunk);
      if (following) hashes.Finish(*following, moved);
      result.written += moved;
      if (moved != length || (atOpen ? *atOpen : piece.Length()) != length) result.addsUp = false;
      opened.reset();
      progress_->PieceDone(k, Text(texts::kMergeProgressPiece) + PieceName(title_, k));
    }
    ThrowIfStopped(r_.stop);
    if (digests_) {
      const std::vector<std::string> got = hashes.Wait();
      ThrowIfStopped(r_.stop);
      for (std::size_t i = 0; i < got.size() && !result.firstBad; ++i)
        if (got[i] != (*digests_)[i]) result.firstBad = i + 1;
    }
    return result;
  }

  void Report(const CopyResult& copied, bool addsUp) {
    const bool toStream = r_.outputStream != nullptr;
    if (copied.firstBad) r_.reporter.Tell({.what = Said::DigestMismatch, .name = PieceName(title_, *copied.firstBad), .toStream = toStream});
    else if (!addsUp) r_.reporter.Tell({.what = Said::ChangedDuring, .toStream = toStream});
    r_.reporter.Conclude({addsUp ? Said::MergeSucceeded : Said::MergeFailed});
    progress_->Hide();
    // A discarded output was never made; only a merge that made one records it.
    if (addsUp) AppendMergeRecord(r_.log, clock_, title_, outputPath_);
  }

  const MergeRequest& r_;
  const PieceSetInfo& set_;
  const std::string& title_;
  Clock& clock_;
  MergeOutcome outcome_;
  std::string outputPath_;
  std::string outputName_;
  std::unique_ptr<Folder> pieces_;
  std::unique_ptr<Folder> ownOutputFolder_;
  Folder* outputFolder_ = nullptr;
  SetScan scan_;
  FolderEntry target_;
  bool replacing_ = false;
  bool asking_ = false;
  std::optional<std::vector<std::string>> digests_;
  std::optional<ProgressReporter> progress_;
  std::unique_ptr<PendingOutput> output_;
};

}  // namespace

MergeOutcome MergePieces(const MergeRequest& request) { return Merger(request).Run(); }

}  // namespace fendrill
