/*
 * Makes PAR2 recovery files for a set of pieces, checks a folder against them and rebuilds what is
 * lost. Recovery data is made either by WriteRecoveryFiles, which reads the set's parts, or by
 * SplitRecovery, which is fed bytes while a split runs and reads pieces back only when the writer
 * needs further passes. CheckWithRecovery produces the RecoveryCheck that RebuildPieces acts on,
 * and RepairPieceSet runs both under one SetWriter. Small adapters let the PAR2 code read and
 * create files through the engine's own folder and set types. Piece numbers start at 1 while PAR2
 * file indexes start at 0, so the code converts wherever the two meet.
 */
#include "recovery.h"

#include <algorithm>
#include <functional>
#include <mutex>

#include "checksum_file.h"
#include "engine_texts.h"
#include "paths.h"
#include "piece_set.h"
#include "par2/writer.h"

namespace fendrill {

namespace {

// The format numbers recovery slices in 16 bits.
constexpr unsigned kMostRecoverySlices = 32768;

// SHA-256 of no bytes: an empty piece's line in the checksum file.
constexpr std::string_view kEmptyDigest = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// Files opened once, read from any thread; a file that did not open reads as
// missing.
class OpenedFiles : public par2::Par2Input {
 public:
  explicit OpenedFiles(std::vector<std::unique_ptr<OpenFile>> files) : files_(std::move(files)) {}
  std::optional<std::uint64_t> Length(std::size_t file) override {
    if (file >= files_.size() || !files_[file]) return std::nullopt;
    return files_[file]->Length();
  }
  std::size_t ReadAt(std::size_t file, std::uint64_t offset, std::span<char> out) override {
    if (file >= files_.size() || !files_[file]) return 0;
    return files_[file]->ReadAt(offset, out);
  }

 private:
  std::vector<std::unique_ptr<OpenFile>> files_;
};

// Files of the held folder by name; one that is missing or not a regular
// file counts as missing.
std::unique_ptr<OpenedFiles> OpenByName(Folder& folder, const std::vector<std::string>& names) {
  std::vector<std::unique_ptr<OpenFile>> files;
  for (const auto& name : names) {
    Opened file = folder.OpenRead(name);
    // A file that did not open still takes a slot, as null, so that index i here stays the file of
    // names[i]. Skipping it would shift every later file onto the wrong PAR2 entry.
    files.push_back(file ? std::unique_ptr<OpenFile>(std::move(file)) : nullptr);
  }
  return std::make_unique<OpenedFiles>(std::move(files));
}

// Passes writes on to one file of the set and owns that file, so letting go of the sink lets go of
// the file too.
class FileSink : public par2::Par2Sink {
 public:
  explicit FileSink(std::unique_ptr<OpenFile> file) : file_(std::move(file)) {}
  void WriteAt(std::uint64_t offset, std::span<const char> bytes) override { file_->WriteAt(offset, bytes); }

 private:
  std::unique_ptr<OpenFile> file_;
};

// New files of the set, only under names `allowed` takes: the names come
// from recovery files, which anyone may have written.
class SetOutput : public par2::Par2Output {
 public:
  SetOutput(SetWriter& set, std::function<bool(const std::string&)> allowed)
      : set_(set), allowed_(std::move(allowed)) {}
  // The lock covers the name check, the list and the set's own Create, so calls arriving from
  // several threads go through one at a time. The name is recorded before the file is created; a
  // name that is refused is never recorded.
  std::unique_ptr<par2::Par2Sink> Create(const std::string& name, std::uint64_t) override {
    std::lock_guard lock(mutex_);
    if (!allowed_(name)) throw par2::Par2Error("not a file of this set: " + name);
    made_.push_back(name);
    return std::make_unique<FileSink>(set_.Create(name));
  }
  // Read without the lock, so it is for use after the PAR2 call that creates the files has
  // returned.
  const std::vector<std::string>& Made() const { return made_; }

 private:
  SetWriter& set_;
  std::function<bool(const std::string&)> allowed_;
  std::mutex mutex_;
  std::vector<std::string> made_;
};

}  // namespace

// A bare number means pieces and a trailing percent sign means a percentage: "3" gives Pieces 3,
// "10%" gives Percent 10. Zero, "%", "101%", "32769" and anything with a sign, space or point give
// nothing.
std::optional<RecoveryRequest> ParseRecoveryAmount(const std::string& text) {
  std::string digits = text;
  RecoveryRequest request{RecoveryRequest::Pieces, 0};
  if (!digits.empty() && digits.back() == '%') {
    digits.pop_back();
    request.kind = RecoveryRequest::Percent;
  }
  // Six digits at most keeps std::stoul and the cast to unsigned clear of overflow; the real upper
  // limit is tested below. The digit test also keeps out the leading spaces and signs that stoul
  // would accept.
  if (digits.empty() || digits.size() > 6 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  request.amount = static_cast<unsigned>(std::stoul(digits));
  const unsigned most = request.kind == RecoveryRequest::Percent ? 100 : kMostRecoverySlices;
  if (request.amount == 0 || request.amount > most) return std::nullopt;
  return request;
}

// Describes piece k by its name and lengths[k - 1], opens its part at the same index and lets the
// writer read everything from there during Finish. Returns the names of the recovery files
// created, in the order they were asked for.
std::vector<std::string> WriteRecoveryFiles(SetWriter& set, const std::string& title,
                                            const std::vector<std::uint64_t>& lengths, RecoveryRequest request,
                                            const StopSignal* stop, std::uint64_t memoryBudget) {
  std::vector<par2::ProtectedFile> files;
  std::vector<std::unique_ptr<OpenFile>> parts;
  for (std::size_t k = 1; k <= lengths.size(); ++k) {
    files.push_back({PieceName(title, k), lengths[k - 1]});
    parts.push_back(set.OpenPart(files.back().name));
  }
  // Declared before the writer, which reads through it, and so destroyed after it.
  OpenedFiles input(std::move(parts));
  const par2::RecoveryLayout layout = request.kind == RecoveryRequest::Percent
                                          ? par2::PercentLayout(files, request.amount)
                                          : par2::OneSlicePerPiece(files, request.amount);
  par2::Par2Writer writer(title, files, layout, input,
                          {.memoryBudget = memoryBudget, .threads = 0, .creator = "Fendrill", .stop = stop});
  SetOutput output(set, [&](const std::string& name) { return IsRecoveryFileOf(name, title); });
  writer.Finish(output);
  return output.Made();
}

// The pieces of a split: read from the source, at the pieces' places in it,
// until they are written; from their hidden parts after that.
class SplitRecovery::Pieces : public par2::Par2Input {
 public:
  Pieces(OpenFile& source, std::vector<std::uint64_t> lengths, std::uint64_t pieceSize)
      : source_(source), lengths_(std::move(lengths)), pieceSize_(pieceSize) {}
  std::optional<std::uint64_t> Length(std::size_t file) override {
    if (file >= lengths_.size()) return std::nullopt;
    return lengths_[file];
  }
  std::size_t ReadAt(std::size_t file, std::uint64_t offset, std::span<char> out) override {
    if (file >= lengths_.size() || offset >= lengths_[file]) return 0;
    // Cuts the read at the end of the piece, since in the source the next piece's bytes follow
    // directly. With pieces of 4, 4 and 2 bytes, asking file 1 for 8 bytes at offset 3 yields one
    // byte, from source offset 1 * 4 + 3 = 7.
    if (out.size() > lengths_[file] - offset) out = out.first(static_cast<std::size_t>(lengths_[file] - offset));
    if (parts_) return parts_->ReadAt(file, offset, out);
    return source_.ReadAt(file * pieceSize_ + offset, out);
  }
  // Once parts are set, the source is no longer read. The lengths stay those computed for the
  // split, whatever the parts themselves measure.
  void UseParts(std::unique_ptr<OpenedFiles> parts) { parts_ = std::move(parts); }
  const std::vector<std::uint64_t>& lengths() const { return lengths_; }

 private:
  OpenFile& source_;
  std::vector<std::uint64_t> lengths_;
  std::uint64_t pieceSize_;
  std::unique_ptr<OpenedFiles> parts_;
};

// The source is kept by reference and must outlive this object. pieceSize must not be zero,
// because the piece count comes from dividing by it.
SplitRecovery::SplitRecovery(OpenFile& source, const std::string& title, std::uint64_t total,
                             std::uint64_t pieceSize, RecoveryRequest request, const StopSignal* stop)
    : title_(title) {
  std::vector<std::uint64_t> lengths(static_cast<std::size_t>(total / pieceSize), pieceSize);
  // The remainder is added even when it is zero, so a split always ends in a piece shorter than
  // pieceSize. A total of 10 with pieces of 4 gives 4, 4, 2; a total of 8 gives 4, 4, 0, with an
  // empty last piece.
  lengths.push_back(total % pieceSize);
  std::vector<par2::ProtectedFile> files;
  for (std::size_t k = 1; k <= lengths.size(); ++k) files.push_back({PieceName(title, k), lengths[k - 1]});
  // The lengths are moved away here, so the list of files has to be built first. The writer below
  // reads through this same object, which is why Finish can switch it from the source to the parts
  // without telling the writer.
  pieces_ = std::make_unique<Pieces>(source, std::move(lengths), pieceSize);
  const par2::RecoveryLayout layout = request.kind == RecoveryRequest::Percent
                                          ? par2::PercentLayout(files, request.amount)
                                          : par2::OneSlicePerPiece(files, request.amount);
  writer_ = std::make_unique<par2::Par2Writer>(title, files, layout, *pieces_,
                                               par2::WriterOptions{.creator = "Fendrill", .stop = stop});
}

SplitRecovery::~SplitRecovery() = default;

std::uint64_t SplitRecovery::PieceCount() const { return pieces_->lengths().size(); }

// Callers count pieces from 1 and the writer counts files from 0, so piece must be at least 1; a
// zero would wrap to a huge index.
void SplitRecovery::Feed(std::uint64_t piece, std::span<const char> bytes) {
  writer_->Feed(static_cast<std::size_t>(piece - 1), bytes);
}

std::vector<std::string> SplitRecovery::Finish(SetWriter& set) {
  // The pieces are read again only for column passes beyond the first.
  if (writer_->ExtraPasses() > 0) {
    std::vector<std::unique_ptr<OpenFile>> parts;
    for (std::uint64_t k = 1; k <= PieceCount(); ++k) parts.push_back(set.OpenPart(PieceName(title_, k)));
    pieces_->UseParts(std::make_unique<OpenedFiles>(std::move(parts)));
  }
  // The parts are let go however this ends, before the set is placed or
  // discarded: Windows neither moves nor removes a file open without
  // delete sharing.
  struct LetGo {
    Pieces& pieces;
    // An empty list rather than null: it closes the parts, and any later read yields nothing,
    // whereas null would send reads back to the source.
    ~LetGo() { pieces.UseParts(std::make_unique<OpenedFiles>(std::vector<std::unique_ptr<OpenFile>>{})); }
  } letGo{*pieces_};
  SetOutput output(set, [&](const std::string& name) { return IsRecoveryFileOf(name, title_); });
  writer_->Finish(output);
  return output.Made();
}

// Sorted, so the order does not depend on how the folder lists its names.
std::vector<std::string> RecoveryFilesOf(Folder& folder, const std::string& title) {
  std::vector<std::string> names;
  for (const auto& name : folder.Names())
    if (IsRecoveryFileOf(name, title)) names.push_back(name);
  std::sort(names.begin(), names.end());
  return names;
}

namespace {
RecoveryCheck CheckRecovery(Folder& folder, const std::string& title,
                            const std::optional<std::vector<std::string>>& digests,
                            const std::vector<bool>& proven, const StopSignal* stop);
}  // namespace

RecoveryCheck CheckWithRecovery(Folder& folder, const std::string& title,
                                const std::optional<std::vector<std::string>>& digests,
                                const std::vector<bool>& proven, const StopSignal* stop) {
  try {
    return CheckRecovery(folder, title, digests, proven, stop);
  } catch (const par2::Par2Error&) {
    // Recovery files that do not hold together are no recovery files.
    return {};
  }
}

namespace {

// Leaves early, before usable is set, when there are no recovery files, when they form no usable
// set or when the set names a file foreign to this title. Otherwise it verifies the files the set
// describes, then looks separately at pieces the set does not mention.
RecoveryCheck CheckRecovery(Folder& folder, const std::string& title,
                            const std::optional<std::vector<std::string>>& digests,
                            const std::vector<bool>& proven, const StopSignal* stop) {
  RecoveryCheck check;
  check.recoveryFiles = RecoveryFilesOf(folder, title);
  if (check.recoveryFiles.empty()) return check;
  {
    const auto recovery = OpenByName(folder, check.recoveryFiles);
    check.set = par2::ReadRecoverySet(*recovery, check.recoveryFiles.size(), stop);
  }
  ThrowIfStopped(stop);
  if (!check.set.usable) return check;

  // Which piece each file of the recovery set is; the set's small files may
  // be covered too, by a set another tool made of everything in the folder.
  std::vector<std::uint64_t> pieceOf;
  std::vector<std::string> names;
  std::uint64_t count = digests ? digests->size() : 0;
  for (const auto& f : check.set.files) {
    std::uint64_t k = 0;
    const bool small = f.name == NameFileName(title) || f.name == ManifestFileName(title) ||
                       f.name == SelfMergeFileName(title);
    if (!IsPieceNameOf(f.name, title, &k) && !small) return check;
    pieceOf.push_back(k);
    names.push_back(f.name);
    count = std::max(count, k);
  }
  // Pieces beyond those known from the digests and the set count as long as they follow without a
  // gap. With 3 digests, a set reaching piece 4 and pieces 5 and 6 in the folder, count becomes 6;
  // a piece 8 after a missing 7 is not noticed.
  for (std::uint64_t k = count + 1; folder.Look(PieceName(title, k)).kind != FolderEntry::Missing; ++k) count = k;
  check.pieceCount = count;

  // Translates proven, which is ordered by piece number, into the order of the set's files. Small
  // files and pieces past the end of proven stay false.
  std::vector<bool> provenInSet(check.set.files.size(), false);
  for (std::size_t i = 0; i < pieceOf.size(); ++i)
    if (pieceOf[i] > 0 && pieceOf[i] <= proven.size()) provenInSet[i] = proven[pieceOf[i] - 1];
  {
    const auto pieces = OpenByName(folder, names);
    check.diagnosis = par2::Verify(check.set, *pieces, {.stop = stop}, &provenInSet);
  }
  ThrowIfStopped(stop);
  check.usable = true;

  // Indexed directly by piece number, hence the extra element; index 0 stays unused.
  std::vector<bool> described(count + 1, false);
  for (const std::uint64_t k : pieceOf) if (k > 0) described[k] = true;
  std::uint64_t unrebuildable = 0;
  for (std::size_t i = 0; i < pieceOf.size(); ++i)
    if (pieceOf[i] > 0 && check.diagnosis.files[i].condition != par2::FileCondition::Intact)
      check.lostPieces.push_back(pieceOf[i]);
  // A small file of the set that the recovery files cover and that is lost
  // is rebuilt with the pieces; it counts against the slices, not as a piece.
  for (std::uint64_t k = 1; k <= count; ++k) {
    if (described[k]) continue;
    const FolderEntry entry = folder.Look(PieceName(title, k));
    // An empty piece needs no recovery slices, as creating an empty file restores it. The digest
    // is what tells it apart from a piece whose content is gone, so without digests a missing
    // piece outside the set counts as unrebuildable.
    const bool emptyByDigest = digests && k <= digests->size() && (*digests)[k - 1] == kEmptyDigest;
    // An empty file already in place is fine, and a regular file with content counts as lost.
    // Anything else under the name, such as a folder, is not taken as a lost empty piece.
    if (emptyByDigest && (entry.kind == FolderEntry::Missing || (entry.kind == FolderEntry::Regular && entry.length != 0))) {
      check.emptyPieces.push_back(k);
      check.lostPieces.push_back(k);
    } else if (entry.kind == FolderEntry::Missing) {
      check.lostPieces.push_back(k);
      ++unrebuildable;
    }
  }
  // The numbers were gathered in two rounds, first in the set's order and then by piece number, so
  // they need sorting together.
  std::sort(check.lostPieces.begin(), check.lostPieces.end());
  const std::size_t damagedFiles = check.diagnosis.DamagedFiles();
  const std::size_t byRecovery = check.diagnosis.Repairable() ? damagedFiles : check.diagnosis.RebuildableFiles();
  // Damaged small files take slices but are no pieces.
  std::size_t damagedPieces = 0;
  for (std::size_t i = 0; i < pieceOf.size(); ++i)
    if (pieceOf[i] > 0 && check.diagnosis.files[i].condition != par2::FileCondition::Intact) ++damagedPieces;
  // The smaller number keeps small files out of the piece count. If 3 files are damaged, one of
  // them small, and all are repairable, min(3, 2) gives 2 pieces; one lost empty piece makes it 3.
  check.rebuildable = std::min(byRecovery, damagedPieces) + check.emptyPieces.size();
  if (unrebuildable > 0) check.rebuildable = std::min<std::uint64_t>(check.rebuildable, check.lostPieces.size() - unrebuildable);
  return check;
}

}  // namespace

// Expects a check made on the folder this writer holds, since file indexes and names are taken
// from it unchanged. Returns only piece numbers; small files rebuilt along the way are not listed.
std::vector<std::uint64_t> RebuildPieces(SetWriter& set, const std::string& title, const RecoveryCheck& check,
                                         const StopSignal* stop) {
  std::vector<std::uint64_t> rebuilt;
  if (!check.Repairable()) throw par2::Par2Error("too few recovery slices for what is lost");
  std::vector<std::string> names;
  for (const auto& f : check.set.files) names.push_back(f.name);
  // When only empty pieces are lost the set's files are whole, and the PAR2 repair is skipped
  // altogether.
  if (!check.diagnosis.Whole()) {
    // Closed before the rebuilt pieces are placed: Windows replaces no file
    // that is open without delete sharing.
    const auto pieces = OpenByName(set.folder(), names);
    const auto recovery = OpenByName(set.folder(), check.recoveryFiles);
    SetOutput output(set, [&](const std::string& name) {
      return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return n == name; });
    });
    for (const std::size_t i : par2::Repair(check.set, check.diagnosis, *pieces, *recovery, output, {.stop = stop})) {
      std::uint64_t k = 0;
      if (IsPieceNameOf(check.set.files[i].name, title, &k)) rebuilt.push_back(k);
    }
  }
  for (const std::uint64_t k : check.emptyPieces) {
    // Nothing is written to it: creating the file is the whole repair, and the returned handle is
    // dropped at once.
    set.Create(PieceName(title, k));
    rebuilt.push_back(k);
  }
  // The last look at the stop signal, taken after all files are made and before any is placed over
  // its own name.
  ThrowIfStopped(stop);
  set.PlaceOverOwnNames();
  std::sort(rebuilt.begin(), rebuilt.end());
  return rebuilt;
}

std::string PieceList(const std::string& title, const std::vector<std::uint64_t>& pieces) {
  std::string list;
  for (const std::uint64_t k : pieces) list += (list.empty() ? "" : Text(texts::kPieceListSeparator)) + PieceName(title, k);
  return list;
}

// Every refusal is both told to the reporter and recorded in the outcome. The writer is held from
// before the check until the return, so the check and the rebuild work on the same held folder.
RepairOutcome RepairPieceSet(FileService& files, const PieceSetInfo& set, Reporter& reporter,
                             const StopSignal* stop) {
  RepairOutcome outcome;
  const auto refuse = [&](Refusal why, const Report& report) {
    reporter.Tell(report);
    outcome.refusal = why;
    return outcome;
  };
  const std::string& title = set.pieceTitle;
  // Rebuilt pieces take the permissions of the set's others.
  std::optional<unsigned> mode;
  {
    const auto folder = files.OpenFolder(set.folder);
    // Takes the mode of the first piece that is a regular file. Piece 1 is tried even when the
    // count is 0, and if no piece is found the mode stays unset.
    for (std::uint64_t k = 1; k <= std::max<std::uint64_t>(set.count, 1) && !mode; ++k) {
      const FolderEntry e = folder->Look(PieceName(title, k));
      if (e.kind == FolderEntry::Regular) mode = e.mode;
    }
  }
  bool made = false;
  SetWriter::Busy busy = SetWriter::Busy::Writing;
  const auto writer = SetWriter::Open(files, set.folder, title, mode, &made, &busy);
  if (!writer)
    return busy == SetWriter::Busy::Reading ? refuse(Refusal::BeingRead, {Said::BeingRead})
                                            : refuse(Refusal::BeingWritten, {Said::BeingWritten});
  Folder& folder = writer->folder();
  const bool hasManifest = folder.Look(ManifestFileName(title)).kind == FolderEntry::Regular;
  const std::optional<std::vector<std::string>> digests =
      hasManifest ? ReadManifest(folder, title) : std::nullopt;
  // No piece is passed as already proven, so none of the set's files is marked proven for the
  // verification.
  const RecoveryCheck check = CheckWithRecovery(folder, title, digests, {}, stop);
  if (!check.usable) return refuse(Refusal::NoRecovery, {Said::NoRecoveryFiles});
  if (check.lostPieces.empty()) {
    reporter.Conclude({Said::NothingToRepair});
    return outcome;
  }
  if (!check.Repairable())
    return refuse(Refusal::TooLittleRecovery, {.what = Said::TooLittleRecovery,
                                               .lost = check.lostPieces.size(),
                                               .rebuildable = check.rebuildable});
  // Only PAR2 errors turn into a refusal here; exceptions of other types reach the caller.
  try {
    outcome.rebuilt = RebuildPieces(*writer, title, check, stop);
  } catch (const par2::Par2Error&) {
    return refuse(Refusal::RepairFailed, {Said::RepairFailed});
  }
  reporter.Conclude({Said::PiecesRebuilt, PieceList(title, outcome.rebuilt)});
  return outcome;
}

}  // namespace fendrill
