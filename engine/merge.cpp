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
#include "par2/io.h"
#include "recovery.h"
#include "set_writer.h"

namespace fendrill {

namespace {

// How much of a replaced output is written before it is started for the disk.
constexpr std::uint64_t kWriteBackStep = 16ull << 20;

std::string OutputPath(const std::string& folder, const std::string& outputName) {
  if (IsAbsolutePath(outputName)) return AbsolutePath(outputName);
  return AbsolutePath(JoinPath(folder, outputName));
}

// What the copy of every piece came to.
struct CopyResult {
  std::uint64_t written = 0;
  bool addsUp = true;
  std::optional<std::uint64_t> firstBad;  // the first piece whose digest differs
  std::vector<bool> whole;                // by piece: its digest matched
};

// One merge, step by step. Every check runs on the folders held from the
// start: the pieces' folder and the output's, each opened once. Nothing is
// looked up by path again after the checks, so a folder moved or swapped for
// a link meanwhile changes nothing.
class Merger {
 public:
  explicit Merger(const MergeRequest& r)
      : r_(r),
        set_(r.set),
        title_(r.set.pieceTitle),
        clock_(r.clock ? *r.clock : SystemClock()),
        chosenName_(BaseName(r.set.chosenPath)),
        lengths_(r.set.lengths),
        heldPiece_(r.firstPiece),
        measured_(r.set.measured) {}

  MergeOutcome Run() {
    if (r_.outputName.empty()) return Refuse(Refusal::EmptyName, {Said::EmptyName});
    if (!r_.firstPiece) return Refuse(Refusal::NotHeld, {Said::NotHeld});
    outputPath_ = r_.outputStream ? r_.outputName : OutputPath(set_.folder, r_.outputName);
    if (!CheckSetOrRepair() || !CheckOutputTarget() || !CheckOutputNotInSet()) return outcome_;
    if (r_.onChecked) r_.onChecked();
    if (asking_ && !AskToReplace()) return outcome_;

    StartProgress();
    CopyResult copied = CopyPieces();
    // Damage only the copy's hashes saw: mended and joined again, when the
    // recovery files can, the first output given up.
    if (copied.firstBad && !r_.outputStream && copied.addsUp) {
      output_.reset();
      std::vector<bool> proven(copied.whole.begin(), copied.whole.end());
      if (Repair(proven) == Repaired::Yes) {
        if (!CheckSetNow() || !LoadDigests()) return outcome_;
        progress_->Hide();
        StartProgress();
        copied = CopyPieces();
      } else if (outcome_.refusal != Refusal::None) {
        progress_->Hide();
        return outcome_;
      }
    }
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
    if (holdReports_) held_ = report;
    else r_.reporter.Tell(report);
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
    if (!pieces_) pieces_ = r_.files.OpenFolder(set_.folder);
    const bool holding = heldPiece_ && !chosenRebuilt_;
    const std::uint64_t chosenLength = holding ? heldPiece_->Length() : pieces_->Look(chosenName_).length;
    scan_ = ScanPieceSet(*pieces_, title_, chosenName_, chosenLength);
    // A set discovery did not measure is measured here, once: this look is
    // the one the copy is held to.
    if (!measured_) {
      lengths_.clear();
      for (const FolderEntry& e : scan_.pieces) lengths_.push_back(e.length);
      measured_ = true;
    }
    if (scan_.problem) return Refused(scan_.why, *scan_.problem);
    if (scan_.pieces.size() != lengths_.size()) return Mismatch(std::min(scan_.pieces.size(), lengths_.size()) + 1);
    // The held piece must be the one of that name in the folder now held: a
    // folder replaced since discovery holds another set. A piece rebuilt
    // here replaced the one held.
    const std::optional<FileIdentity> held = holding ? heldPiece_->Identity() : std::nullopt;
    const FolderEntry chosen = pieces_->Look(chosenName_);
    if (held && chosen.kind == FolderEntry::Regular && chosen.identity != *held)
      return Refused(Refusal::NotHeld, {Said::NotHeld});
    outcome_.expected = 0;
    for (const std::uint64_t length : lengths_) outcome_.expected += length;
    return true;
  }

  // The set checked as it stands; when it falls short in a way recovery
  // files mend (a piece missing, cut short or of another length), mended
  // and checked again.
  bool CheckSetOrRepair() {
    holdReports_ = true;
    const bool fine = CheckSetNow() && LoadDigests();
    holdReports_ = false;
    if (fine) return true;
    const Said what = held_->what;
    const bool mendable = what == Said::PieceMissing || what == Said::LengthMismatch || what == Said::DigestMismatch;
    const Refusal why = outcome_.refusal;
    outcome_.refusal = Refusal::None;
    const Repaired repaired = mendable ? Repair({}) : Repaired::NoRecovery;
    if (repaired == Repaired::Yes) return CheckSetNow() && LoadDigests();
    if (repaired == Repaired::NoRecovery) return Refused(why, *held_);
    return false;
  }

  enum class Repaired { Yes, NoRecovery, Refused };

  // Rebuilds the set's lost and damaged pieces from its recovery files,
  // written whole under hidden names and placed; `proven` marks pieces the
  // copy found whole. Refused (told) when too much is lost or the user
  // declined.
  Repaired Repair(const std::vector<bool>& proven) {
    const std::optional<std::vector<std::string>> digests =
        scan_.manifest.kind == FolderEntry::Regular ? ReadManifest(*pieces_, title_) : std::nullopt;
    bool asked = false;
    if (proven.empty()) {
      // Before the copy has proven anything, every piece at hand is first
      // taken as whole, so none is read twice: a damaged one among them
      // makes the rebuilt slices fail their checksums, and then every piece
      // is checked. The copy's hashes check the rest.
      const RecoveryCheck quick = CheckWithRecovery(*pieces_, title_, digests, std::vector<bool>(1 << 16, true), r_.stop);
      if (!quick.usable) return Repaired::NoRecovery;
      if (!quick.lostPieces.empty() && quick.Repairable()) {
        if (!AskToRepair(quick, asked)) return Repaired::Refused;
        try {
          Rebuild(quick);
          return Repaired::Yes;
        } catch (const par2::Par2Error&) {
          // A piece taken as whole was not.
        }
      }
    }
    const RecoveryCheck check = CheckWithRecovery(*pieces_, title_, digests, proven, r_.stop);
    if (!check.usable || check.lostPieces.empty()) return Repaired::NoRecovery;
    if (!check.Repairable()) {
      Refused(Refusal::TooLittleRecovery, {.what = Said::TooLittleRecovery,
                                           .lost = check.lostPieces.size(),
                                           .rebuildable = check.rebuildable});
      return Repaired::Refused;
    }
    if (!AskToRepair(check, asked)) return Repaired::Refused;
    try {
      Rebuild(check);
    } catch (const par2::Par2Error&) {
      Refused(Refusal::RepairFailed, {Said::RepairFailed});
      return Repaired::Refused;
    }
    return Repaired::Yes;
  }

  // False when the user declined; asked once at most.
  bool AskToRepair(const RecoveryCheck& check, bool& asked) {
    if (!r_.askBeforeRepair || asked) return true;
    asked = true;
    const bool yes = r_.reporter.Ask({Question::RepairFirst, PieceList(check.lostPieces)});
    ThrowIfStopped(r_.stop);
    if (!yes) outcome_.refusal = Refusal::RepairDeclined;
    return yes;
  }

  void Rebuild(const RecoveryCheck& check) {
    // Rebuilt pieces take the set's permissions.
    std::optional<unsigned> mode;
    for (const auto& p : scan_.pieces)
      if (p.kind == FolderEntry::Regular) { mode = p.mode; break; }
    SetWriter writer(r_.files.OpenFolder(set_.folder), title_, mode);
    const bool chosenLost = std::any_of(check.lostPieces.begin(), check.lostPieces.end(),
                                        [&](std::uint64_t k) { return PieceName(title_, k) == chosenName_; });
    if (chosenLost && heldPiece_ && r_.releaseFirstPiece) {
      heldPiece_ = nullptr;
      r_.releaseFirstPiece();
    }
    outcome_.rebuilt = RebuildPieces(writer, title_, check, r_.stop);
    for (const std::uint64_t k : outcome_.rebuilt)
      if (PieceName(title_, k) == chosenName_) chosenRebuilt_ = true;
    lengths_.clear();
    for (std::uint64_t k = 1; k <= check.pieceCount; ++k) lengths_.push_back(pieces_->Look(PieceName(title_, k)).length);
    r_.reporter.Tell({Said::PiecesRebuilt, PieceList(outcome_.rebuilt)});
  }

  std::string PieceList(const std::vector<std::uint64_t>& pieces) const { return fendrill::PieceList(title_, pieces); }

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
             outputName_ == SelfMergeFileName(title_) || outputName_ == ManifestFileName(title_) ||
             IsRecoveryFileOf(outputName_, title_));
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
            same(scan_.batch) || same(scan_.manifest) ||
            std::any_of(scan_.recovery.begin(), scan_.recovery.end(), [&](const auto& r) { return same(r.second); });
    }
    if (own) return Refused(Refusal::OutputInSet, {Said::OutputInSet});
    return true;
  }

  // The checksum file's digests, one for each piece, when the set has one.
  bool LoadDigests() {
    digests_.reset();
    if (scan_.manifest.kind != FolderEntry::Regular) return true;
    digests_ = ReadManifest(*pieces_, title_);
    if (!digests_) return Refused(Refusal::Mismatch, {Said::ManifestUnreadable});
    const std::size_t count = lengths_.size();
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
    progress_.emplace(r_.progress, lengths_.size(), outcome_.expected, r_.stop);
    progress_->Start(Text(texts::kMergeProgressStart));
  }

  // A replaced file keeps its own permissions; a new one takes the first
  // piece's.
  void CreateOutput() {
    unsigned mode = replacing_ ? target_.mode : scan_.pieces.front().mode;
    if (!replacing_ && mode == 0) mode = 0644;
    output_ = outputFolder_->CreateOutput(outputName_, outputPath_, mode);
  }

  // Piece `name`, opened in the held folder; the piece held since discovery
  // is not opened again.
  OpenFile& OpenPiece(const std::string& name, std::unique_ptr<OpenFile>& opened) {
    if (name == chosenName_ && heldPiece_ && !chosenRebuilt_) {
      heldPiece_->Rewind();
      return *heldPiece_;
    }
    Opened piece = pieces_->OpenRead(name);
    // A piece that was there a moment ago and now cannot be had.
    if (!piece) throw piece.error();
    opened = std::move(piece);
    return *opened;
  }

  CopyResult CopyPieces() {
    const std::vector<std::uint64_t>& lengths = lengths_;
    CopyBuffer buffer(static_cast<std::size_t>(std::clamp<std::uint64_t>(outcome_.expected, 1, kCopyBufferSize)));
    if (!r_.outputStream) CreateOutput();
    OpenFile& sink = r_.outputStream ? *r_.outputStream : *output_;
    CopyResult result;
    HashPool hashes(0, r_.stop);
    const std::string pieceText(texts::kMergeProgressPiece);
    // The piece being copied, as the chunk callback sees it: one callback
    // for the whole set, since a set may have tens of thousands of pieces.
    std::uint64_t copied = 0;
    std::optional<std::size_t> following;
    // A replaced output is synced before it is placed: its bytes start for
    // the disk while the copy goes on, so that the sync waits for the last
    // few alone.
    std::uint64_t unsent = 0, sentUpTo = 0;
    const bool sendEarly = replacing_ && output_;
    const ChunkCallback onChunk = [&](std::uint64_t n) {
      progress_->Add(n);
      copied += n;
      if (following) hashes.Advance(*following, copied);
      if (sendEarly && (unsent += n) >= kWriteBackStep) {
        output_->StartWriteBack(sentUpTo, unsent);
        sentUpTo += unsent;
        unsent = 0;
      }
    };
    for (std::uint64_t k = 1; k <= lengths.size(); ++k) {
      ThrowIfStopped(r_.stop);
      const std::uint64_t length = lengths[static_cast<std::size_t>(k - 1)];
      const std::string name = PieceName(title_, k);
      std::unique_ptr<OpenFile> opened;
      OpenFile& piece = OpenPiece(name, opened);
      // The bytes the output really holds, read back right behind the copy
      // so that the last piece's hash ends just after it; a stream cannot be
      // read back, so there the piece's own bytes are hashed beside it.
      following.reset();
      if (digests_ && output_) following = hashes.SubmitFollowing(*output_, result.written, length, outputPath_);
      if (digests_ && !output_) hashes.Submit(piece, 0, length, piece.FullPath());
      std::string text = pieceText + name;
      progress_->Writing(text);
      copied = 0;
      // Exactly the discovered length, and the piece as long as that when
      // it was opened (measured then, or now for the piece held since
      // discovery): a piece that changed since discovery shows in one or
      // the other.
      const std::optional<std::uint64_t> atOpen = opened ? piece.LengthAtOpen() : std::nullopt;
      // A hash reading the output right behind the copy contended with the
      // pipe's larger writes (twice the system time in most runs): a
      // checked merge keeps the kernel's own copy.
      const FastCopy way = following ? FastCopy::Always : FastCopy::Streaming;
      const std::uint64_t moved = CopyBytes(r_.files, piece, sink, length, buffer, onChunk, way);
      if (following) hashes.Finish(*following, moved);
      result.written += moved;
      if (moved != length || (atOpen ? *atOpen : piece.Length()) != length) result.addsUp = false;
      opened.reset();
      progress_->PieceDone(k, std::move(text));
    }
    ThrowIfStopped(r_.stop);
    if (digests_) {
      const std::vector<std::string> got = hashes.Wait();
      ThrowIfStopped(r_.stop);
      for (std::size_t i = 0; i < got.size(); ++i) {
        result.whole.push_back(got[i] == (*digests_)[i]);
        if (!result.whole.back() && !result.firstBad) result.firstBad = i + 1;
      }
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
  const std::string chosenName_;
  // The pieces' lengths: discovery's (or this merge's first look, when
  // discovery took none), then the set's after a repair.
  std::vector<std::uint64_t> lengths_;
  // The chosen piece as the caller holds it; null once the hold is let go.
  OpenFile* heldPiece_;
  bool measured_;
  bool holdReports_ = false;
  std::optional<fendrill::Report> held_;
  bool chosenRebuilt_ = false;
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
