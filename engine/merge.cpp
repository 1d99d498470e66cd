#include "merge.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <vector>

#include <sys/stat.h>

#include "copy.h"
#include "hash_pool.h"
#include "engine_texts.h"
#include "operation_log.h"
#include "paths.h"
#include "piece_set.h"
#include "progress.h"

namespace fendrill {

namespace {

// Name files longer than this are not taken for a name.
constexpr std::uint64_t kLongestNameFile = 254;

std::string Text(std::string_view t) { return std::string(t); }

// Opens a piece with writers denied, or raises the file layer's error naming
// it and why: a piece that was there a moment ago and now cannot be had.
std::unique_ptr<OpenFile> OpenPiece(FileService& files, const std::string& path) {
  Opened piece = files.OpenReadDenyWrite(path);
  if (!piece) throw piece.error();
  std::unique_ptr<OpenFile> file = std::move(piece);
  return file;
}

std::string OutputPath(const std::string& folder, const std::string& outputName) {
  if (!outputName.empty() && outputName.front() == '/') return AbsolutePath(outputName);
  return AbsolutePath(JoinPath(folder, outputName));
}

}  // namespace

std::string PieceTitleOf(const std::string& chosenPath) {
  std::string name = BaseName(chosenPath);
  const auto dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

std::optional<std::string> ProposedNameFromNameFile(const std::string& bytes) {
  if (bytes.size() > kLongestNameFile) return std::nullopt;
  // Decode first: a GBK character's second byte may be a backslash.
  std::string name = DecodeStoredName(bytes);
  // An older writer may have stored a Windows path; a marked name is the
  // name alone, and a backslash in it is part of it.
  const auto sep = name.find_last_of(IsMarkedStoredName(bytes) ? "/" : "/\\");
  if (sep != std::string::npos) name.erase(0, sep + 1);
  if (name == "." || name == ".." || !IsUsableName(name)) return std::nullopt;
  return name;
}

SetScan ScanPieceSet(FolderReader& folder, const std::string& title, const std::string& chosenName,
                     std::uint64_t chosenLength) {
  SetScan scan;
  const auto problem = [&](Refusal why, std::string text) {
    if (!scan.problem) {
      scan.problem = std::move(text);
      scan.why = why;
    }
  };
  const auto notRegular = [&](const std::string& name) {
    problem(Refusal::NotRegular, Text(texts::kSetNotRegularPrefix) + name + Text(texts::kSetNotRegularSuffix));
  };
  const auto missing = [&](const std::string& name) {
    problem(Refusal::Incomplete, Text(texts::kSetMissingPrefix) + name + Text(texts::kSetMissingSuffix));
  };
  if (folder.BeingWritten()) problem(Refusal::BeingWritten, Text(texts::kSetBeingWritten));

  // One reading of the folder: which pieces exist past a gap, and whether
  // an unfinished split left its hidden parts.
  std::uint64_t highest = 0;
  bool leftovers = false;
  for (const auto& name : folder.Names()) {
    std::uint64_t n = 0;
    if (IsPieceNameOf(name, title, &n)) highest = std::max(highest, n);
    else if (IsHiddenPartOf(name, title)) leftovers = true;
  }
  if (leftovers) problem(Refusal::Incomplete, Text(texts::kSetInterrupted));

  // Numbering starts at 1 whatever piece was chosen; the count runs up to
  // the first gap. The chosen piece is measured through its handle.
  const auto look = [&](std::uint64_t k) {
    const std::string name = PieceName(title, k);
    FolderEntry e = folder.Look(name);
    if (name == chosenName && e.kind == FolderEntry::Regular) e.length = chosenLength;
    return e;
  };
  FolderEntry first = look(1);
  if (first.kind == FolderEntry::Missing) {
    // Piece 1 missing: the chosen piece stands alone in the count.
    FolderEntry chosen = folder.Look(chosenName);
    chosen.length = chosenLength;
    scan.pieces.push_back(chosen);
    if (highest >= 1 || chosenName != PieceName(title, 1)) missing(PieceName(title, 1));
  } else {
    scan.pieces.push_back(first);
    for (;;) {
      FolderEntry e = look(scan.pieces.size() + 1);
      if (e.kind == FolderEntry::Missing) break;
      scan.pieces.push_back(e);
    }
  }
  for (std::size_t i = 0; i < scan.pieces.size(); ++i)
    if (scan.pieces[i].kind != FolderEntry::Regular) notRegular(PieceName(title, i + 1));
  if (highest > scan.pieces.size()) missing(PieceName(title, scan.pieces.size() + 1));

  scan.nameFile = folder.Look(NameFileName(title));
  scan.batch = folder.Look(SelfMergeFileName(title));
  scan.manifest = folder.Look(ManifestFileName(title));
  if (scan.nameFile.kind != FolderEntry::Missing && scan.nameFile.kind != FolderEntry::Regular)
    notRegular(NameFileName(title));
  if (scan.manifest.kind != FolderEntry::Missing && scan.manifest.kind != FolderEntry::Regular)
    notRegular(ManifestFileName(title));

  // One set: every piece but the last as long as the first, the last not
  // longer. A truncated download or pieces of two splits mixed stop here.
  for (std::size_t i = 1; i < scan.pieces.size(); ++i) {
    const bool last = i + 1 == scan.pieces.size();
    const std::uint64_t length = scan.pieces[i].length, firstLength = scan.pieces[0].length;
    if (last ? length > firstLength : length != firstLength) {
      problem(Refusal::Mismatch, Text(texts::kMergeMismatchPrefix) + PieceName(title, i + 1) +
                                     Text(texts::kMergeMismatchSuffix));
    }
  }
  // A split always ends on a shorter or empty piece: with the name file
  // there, a full-length last piece means the rest is missing.
  if (scan.nameFile.kind == FolderEntry::Regular &&
      (scan.pieces.size() == 1 || scan.pieces.back().length == scan.pieces.front().length))
    missing(PieceName(title, scan.pieces.size() + 1));
  return scan;
}

std::optional<std::vector<std::string>> ReadManifest(FileService& files, const std::string& folder,
                                                     const std::string& title) {
  Opened file = files.OpenReadDenyWrite(JoinPath(folder, ManifestFileName(title)));
  if (!file) return std::nullopt;
  // A line per piece, each under 400 bytes, for far more pieces than a
  // split makes.
  constexpr std::uint64_t kLongestManifest = 4u << 20;
  const std::uint64_t length = file->Length();
  if (length > kLongestManifest) return std::nullopt;
  std::string text(static_cast<std::size_t>(length), '\0');
  text.resize(file->Read(text));
  const std::uint64_t count = static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
  std::vector<std::string> digests(static_cast<std::size_t>(count));
  std::size_t at = 0, lines = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    // sha256sum's escaped form: a leading backslash, then \\, \n and \r in
    // the name.
    const bool escaped = !line.empty() && line[0] == '\\';
    if (escaped) line.erase(0, 1);
    if (line.size() < 67 || (line[64] != ' ') || (line[65] != ' ' && line[65] != '*')) return std::nullopt;
    const std::string hex = line.substr(0, 64);
    if (hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return std::nullopt;
    std::string name = line.substr(66);
    if (escaped) {
      std::string plain;
      for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] != '\\' || i + 1 == name.size()) {
          plain += name[i];
          continue;
        }
        const char e = name[++i];
        plain += e == 'n' ? '\n' : e == 'r' ? '\r' : e;
      }
      name = plain;
    }
    std::uint64_t n = 0;
    if (!IsPieceNameOf(name, title, &n) || n > count ||
        !digests[static_cast<std::size_t>(n - 1)].empty())
      return std::nullopt;
    std::string lower = hex;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    digests[static_cast<std::size_t>(n - 1)] = lower;
    ++lines;
  }
  if (lines != count) return std::nullopt;
  return digests;
}

std::optional<PieceSetInfo> DiscoverPieceSet(const DiscoveryRequest& r) {
  const std::string chosen = AbsolutePath(r.chosenPath);
  Opened opened = r.files.OpenReadDenyWrite(chosen);
  if (!opened) {
    r.sink.OpenFailed(opened.error());
    r.prompter.Notify(Text(texts::kCannotOpenFile) + BaseName(chosen));
    return std::nullopt;
  }
  const std::uint64_t chosenLength = opened->Length();
  r.sink.TakeFirstPiece(std::move(opened));

  PieceSetInfo info;
  info.chosenPath = chosen;
  info.folder = FolderOf(chosen);
  info.pieceTitle = PieceTitleOf(chosen);
  r.sink.ShowPath(chosen);

  // One stat a piece, relative to the folder, and one reading of it.
  const auto folder = r.files.OpenFolder(info.folder);
  const SetScan scan = ScanPieceSet(*folder, info.pieceTitle, BaseName(chosen), chosenLength);
  for (const FolderEntry& e : scan.pieces) info.lengths.push_back(e.length);
  info.count = info.lengths.size();
  info.problem = scan.problem;
  info.hasManifest = scan.manifest.kind == FolderEntry::Regular;
  r.sink.ShowCount(info.count);

  for (const std::uint64_t length : info.lengths) info.total += length;
  r.sink.ShowTotal(info.total);

  // The name file only proposes a name: one that cannot be read proposes
  // none, and the set is still there to be joined.
  std::optional<std::string> proposed;
  bool nameFileOpened = false;
  bool nameFileEmpty = false;
  try {
    if (Opened nameFile = r.files.OpenReadDenyWrite(JoinPath(info.folder, NameFileName(info.pieceTitle)))) {
      nameFileOpened = true;
      const std::uint64_t length = nameFile->Length();
      if (length <= kLongestNameFile) {
        std::string bytes(static_cast<std::size_t>(length), '\0');
        bytes.resize(nameFile->Read(bytes));
        nameFileEmpty = bytes.empty();
        proposed = nameFileEmpty ? std::optional<std::string>("") : ProposedNameFromNameFile(bytes);
      }
    }
  } catch (const FileError&) {
    proposed.reset();
  }
  // An empty name file proposes an empty name: the user gives one. A name
  // that cannot be used as it stands gives way to the piece title.
  if (nameFileOpened && !proposed && !nameFileEmpty && !info.pieceTitle.empty()) proposed = info.pieceTitle;
  if (proposed) {
    info.proposedName = proposed;
    r.sink.ShowProposedName(*proposed);
  }
  return info;
}

MergeOutcome MergePieces(const MergeRequest& r) {
  MergeOutcome outcome;
  const auto refuse = [&](Refusal why, const std::string& text) {
    r.prompter.Notify(text);
    outcome.refusal = why;
    return outcome;
  };
  const PieceSetInfo& set = r.set;
  if (r.outputName.empty()) return refuse(Refusal::EmptyName, Text(texts::kMergeEmptyName));
  if (!r.firstPiece) return refuse(Refusal::NotHeld, Text(texts::kMergeOpenAgain));
  const std::string outputPath = r.outputStream ? r.outputName : OutputPath(set.folder, r.outputName);
  const std::string& title = set.pieceTitle;
  const auto piecePath = [&](std::uint64_t k) { return JoinPath(set.folder, PieceName(title, k)); };

  // The set as it is now, not as discovery saw it: every check before
  // anything is written. The folder stays held, so no split starts in it
  // while this merge reads.
  const auto folder = r.files.OpenFolder(set.folder);
  const SetScan scan = ScanPieceSet(*folder, title, BaseName(set.chosenPath), r.firstPiece->Length());
  if (scan.problem) return refuse(scan.why, *scan.problem);
  const std::vector<std::uint64_t>& lengths = set.lengths;
  if (scan.pieces.size() != lengths.size()) {
    return refuse(Refusal::Mismatch, Text(texts::kMergeMismatchPrefix) +
                                         PieceName(title, std::min(scan.pieces.size(), lengths.size()) + 1) +
                                         Text(texts::kMergeMismatchSuffix));
  }
  std::uint64_t expected = 0;
  for (const std::uint64_t length : lengths) expected += length;

  // The output may not be one of the set's own files, by name or by being
  // the same file under another name; a stream redirected onto one counts.
  {
    bool own = false;
    struct stat st {};
    bool known = false;
    if (r.outputStream) {
      const int fd = r.outputStream->NativeHandle();
      known = fd >= 0 && ::fstat(fd, &st) == 0;
    } else {
      const std::string base = BaseName(outputPath);
      const bool inFolder = FolderOf(outputPath) == AbsolutePath(set.folder);
      own = inFolder && (IsPieceNameOf(base, title) || base == NameFileName(title) ||
                         base == SelfMergeFileName(title) || base == ManifestFileName(title));
      known = !own && ::stat(outputPath.c_str(), &st) == 0;
    }
    if (known) {
      const auto same = [&](const FolderEntry& e) {
        return e.kind != FolderEntry::Missing && e.device == st.st_dev && e.inode == st.st_ino;
      };
      for (const FolderEntry& e : scan.pieces) own = own || same(e);
      own = own || same(scan.nameFile) || same(scan.batch) || same(scan.manifest);
    }
    if (own) return refuse(Refusal::OutputInSet, Text(texts::kMergeOutputInSet));
  }

  std::optional<std::vector<std::string>> digests;
  if (scan.manifest.kind == FolderEntry::Regular) {
    digests = ReadManifest(r.files, set.folder, title);
    if (!digests) return refuse(Refusal::Mismatch, Text(texts::kManifestUnreadable));
    if (digests->size() > lengths.size()) {
      return refuse(Refusal::Incomplete, Text(texts::kSetMissingPrefix) + PieceName(title, lengths.size() + 1) +
                                             Text(texts::kSetMissingSuffix));
    }
    if (digests->size() < lengths.size()) {
      return refuse(Refusal::Mismatch, Text(texts::kHashMismatchPrefix) + PieceName(title, digests->size() + 1) +
                                           Text(texts::kHashMismatchSuffix));
    }
  }

  struct stat existing {};
  bool replacing = false;
  if (!r.outputStream) {
    if (r.files.IsFolder(outputPath)) ThrowFileError(outputPath, EISDIR);
    // A device, a FIFO or a link to one is not a file to replace, and in
    // /dev no link is (/dev/stdout may lead to a regular file). New files
    // and regular ones there, as in the tmpfs /dev/shm, are like any other.
    struct stat entry {};
    const bool devNotRegular = outputPath.rfind("/dev/", 0) == 0 && ::lstat(outputPath.c_str(), &entry) == 0 &&
                               !S_ISREG(entry.st_mode);
    if (r.files.IsSpecial(outputPath) || devNotRegular) {
      throw FileError(outputPath, 0, Text(texts::kMergeNotRegularOutput));
    }
    replacing = r.files.Exists(outputPath) && ::stat(outputPath.c_str(), &existing) == 0;
  }
  if (replacing) {
    const std::string question = Text(texts::kMergeReplacePrefix) + r.outputName +
                                 Text(texts::kMergeReplaceSuffix);
    const bool replace = r.prompter.AskOkCancel(question, Text(texts::kAppCaption));
    // A stop asked for while the question was up wins over its answer.
    ThrowIfStopped(r.stop);
    if (!replace) {
      outcome.refusal = Refusal::ReplacementDeclined;
      return outcome;
    }
  }

  CopyBuffer buffer(static_cast<std::size_t>(std::clamp<std::uint64_t>(expected, 1, kCopyBufferSize)));

  r.progress.Show();
  r.progress.SetText(Text(texts::kMergeProgressStart));
  r.progress.SetRange(lengths.size());
  r.progress.SetPos(1);
  ByteProgress bytes(r.progress, expected, r.stop);
  bytes.Start();
  r.progress.Repaint();

  // A replaced file keeps its own permissions; a new one takes the first
  // piece's.
  std::unique_ptr<OpenFile> output;
  if (!r.outputStream) {
    unsigned mode = replacing ? static_cast<unsigned>(existing.st_mode & 07777) : scan.pieces.front().mode;
    if (!replacing && mode == 0) mode = 0644;
    output = r.files.CreateOutput(outputPath, mode);
  }
  OpenFile& sink = r.outputStream ? *r.outputStream : *output;
  std::uint64_t written = 0;
  bool addsUp = true;
  std::optional<std::uint64_t> firstBad;
  {
    HashPool hashes;
    const ChunkCallback onChunk = [&bytes](std::uint64_t n) { bytes.Add(n); };
    for (std::uint64_t k = 1; k <= lengths.size(); ++k) {
      ThrowIfStopped(r.stop);
      const std::string path = piecePath(k);
      const std::uint64_t length = lengths[static_cast<std::size_t>(k - 1)];
      // The piece held since discovery is not opened again.
      std::unique_ptr<OpenFile> opened;
      OpenFile* piece = r.firstPiece;
      if (piece->FullPath() == path) {
        piece->Rewind();
      } else {
        opened = OpenPiece(r.files, path);
        piece = opened.get();
      }
      // Exactly the discovered length, then the piece's length now: a piece
      // that changed since discovery shows in one or the other.
      // The bytes the output really holds, read back right behind the copy
      // so that the last piece's hash ends just after it; a stream cannot be
      // read back, so there the piece's own bytes are hashed beside it.
      std::optional<std::size_t> following;
      if (digests && output) following = hashes.SubmitFollowing(output->NativeHandle(), written, length, outputPath);
      if (digests && !output) hashes.Submit(piece->NativeHandle(), 0, length, piece->FullPath());
      std::uint64_t copied = 0;
      const ChunkCallback pieceChunk = [&](std::uint64_t n) {
        onChunk(n);
        copied += n;
        if (following) hashes.Advance(*following, copied);
      };
      const std::uint64_t moved = CopyBytes(*piece, sink, length, buffer, pieceChunk);
      if (following) hashes.Finish(*following, moved);
      written += moved;
      if (moved != length || piece->Length() != length) addsUp = false;
      opened.reset();
      r.progress.SetText(Text(texts::kMergeProgressPiece) + BaseName(path));
      r.progress.SetPos(k);
      r.progress.Repaint();
    }
    ThrowIfStopped(r.stop);
    if (digests) {
      const std::vector<std::string> got = hashes.Wait();
      for (std::size_t i = 0; i < got.size() && !firstBad; ++i)
        if (got[i] != (*digests)[i]) firstBad = i + 1;
    }
  }
  if (firstBad) addsUp = false;
  if (addsUp && output) {
    // Replacing a file must not lose it to a crash that persists the
    // rename before the data. A new name destroys nothing, and the pieces
    // are still there, so it is not worth waiting for the disk.
    if (replacing) output->Sync();
    r.files.PlaceOutput(*output);
  }
  output.reset();

  if (firstBad) {
    r.prompter.Notify(Text(texts::kHashMismatchPrefix) + PieceName(title, *firstBad) +
                      Text(texts::kHashMismatchSuffix) +
                      (r.outputStream ? Text(texts::kMergeStreamNotOriginal) : std::string()));
  } else if (!addsUp) {
    r.prompter.Notify(Text(r.outputStream ? texts::kMergeChangedDuringStream : texts::kMergeChangedDuring));
  }
  r.prompter.Inform(Text(addsUp ? texts::kMergeSucceeded : texts::kMergeFailed),
                    Text(texts::kAppCaption));
  r.progress.Hide();
  // A discarded output was never made; only a merge that made one records it.
  if (addsUp) AppendMergeRecord(r.log, r.files, title, outputPath);

  outcome.kind = OperationOutcome::Finished;
  outcome.bytesAddUp = addsUp;
  outcome.expected = expected;
  outcome.written = written;
  outcome.outputPath = outputPath;
  return outcome;
}

VerifyOutcome VerifyPieceSet(FileService& files, const PieceSetInfo& set, const StopSignal* stop) {
  VerifyOutcome result;
  const auto folder = files.OpenFolder(set.folder);
  const std::uint64_t chosenLength =
      set.lengths.empty() ? 0 : folder->Look(BaseName(set.chosenPath)).length;
  const SetScan scan = ScanPieceSet(*folder, set.pieceTitle, BaseName(set.chosenPath), chosenLength);
  if (scan.problem) {
    result.refusal = scan.why;
    result.message = *scan.problem;
    return result;
  }
  if (scan.manifest.kind != FolderEntry::Regular) {
    result.refusal = Refusal::NoManifest;
    result.message = Text(texts::kVerifyNoManifest);
    return result;
  }
  const auto digests = ReadManifest(files, set.folder, set.pieceTitle);
  if (!digests) {
    result.refusal = Refusal::Mismatch;
    result.message = Text(texts::kManifestUnreadable);
    return result;
  }
  const std::size_t count = scan.pieces.size();
  if (digests->size() > count) {
    result.refusal = Refusal::Incomplete;
    result.message = Text(texts::kSetMissingPrefix) + PieceName(set.pieceTitle, count + 1) +
                     Text(texts::kSetMissingSuffix);
    return result;
  }
  std::vector<std::string> got;
  {
    HashPool hashes;
    for (std::size_t k = 1; k <= digests->size(); ++k) {
      ThrowIfStopped(stop);
      auto piece = OpenPiece(files, JoinPath(set.folder, PieceName(set.pieceTitle, k)));
      hashes.Submit(piece->NativeHandle(), 0, piece->Length(), piece->FullPath());
    }
    got = hashes.Wait();
  }
  result.finished = true;
  for (std::size_t i = 0; i < count; ++i) {
    if (i >= got.size() || got[i] != (*digests)[i]) {
      result.firstBad = i + 1;
      result.message = Text(texts::kHashMismatchPrefix) + PieceName(set.pieceTitle, i + 1) +
                       Text(texts::kHashMismatchSuffix);
      return result;
    }
  }
  result.message = Text(texts::kVerifySucceeded);
  return result;
}

}  // namespace fendrill
