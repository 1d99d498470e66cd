#include "merge.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "copy.h"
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

bool HasControlCharacter(const std::string& utf8) {
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x20 || c == 0x7F) return true;
    // U+0080..U+009F, the second block of control characters.
    if (c == 0xC2 && i + 1 < utf8.size()) {
      const auto d = static_cast<unsigned char>(utf8[i + 1]);
      if (d >= 0x80 && d <= 0x9F) return true;
    }
  }
  return false;
}

// The temporary output's name starts with the output's own name, cut short
// enough that the random tail still fits the file system's name limit.
std::string TemporaryPrefix(const std::string& outputName) {
  std::string prefix = "." + outputName;
  constexpr std::size_t kLongest = 160;
  if (prefix.size() > kLongest) {
    std::size_t cut = kLongest;
    while (cut > 1 && (static_cast<unsigned char>(prefix[cut]) & 0xC0) == 0x80) --cut;
    prefix.resize(cut);
  }
  return prefix;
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
  const auto sep = name.find_last_of("/\\");
  if (sep != std::string::npos) name.erase(0, sep + 1);
  if (name.empty() || name == "." || name == ".." || HasControlCharacter(name)) return std::nullopt;
  return name;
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

  // Numbering starts at 1 whatever piece was chosen; the count runs from
  // piece 2 up to the first gap. One stat a piece, relative to the folder.
  const auto folder = r.files.OpenFolder(info.folder);
  const auto lengthOf = [&](std::uint64_t k) -> std::optional<std::uint64_t> {
    const std::string name = PieceName(info.pieceTitle, k);
    // The chosen piece is measured through its handle: it is the one held.
    if (name == BaseName(chosen)) return chosenLength;
    return folder->FileLength(name);
  };
  const std::optional<std::uint64_t> first = lengthOf(1);
  // Piece 1 missing: the chosen piece stands alone in the count.
  info.lengths.push_back(first ? *first : chosenLength);
  while (auto length = lengthOf(info.lengths.size() + 1)) info.lengths.push_back(*length);
  info.count = info.lengths.size();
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
  const std::string outputPath = OutputPath(set.folder, r.outputName);
  const auto piecePath = [&](std::uint64_t k) { return JoinPath(set.folder, PieceName(set.pieceTitle, k)); };

  // One set: every piece but the last as long as the first, the last not
  // longer. A truncated download or pieces of two splits mixed stop here,
  // before anything is written.
  const std::vector<std::uint64_t>& lengths = set.lengths;
  std::uint64_t expected = 0;
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    const bool last = i + 1 == lengths.size();
    const bool fits = i == 0 || (last ? lengths[i] <= lengths[0] : lengths[i] == lengths[0]);
    if (!fits) {
      return refuse(Refusal::Mismatch, Text(texts::kMergeMismatchPrefix) + BaseName(piecePath(i + 1)) +
                                           Text(texts::kMergeMismatchSuffix));
    }
    expected += lengths[i];
  }

  if (r.files.IsFolder(outputPath)) ThrowFileError(outputPath, EISDIR);
  const bool replacing = r.files.Exists(outputPath);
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

  std::unique_ptr<OpenFile> output =
      r.files.CreateTemporary(FolderOf(outputPath), TemporaryPrefix(BaseName(outputPath)));
  const std::string temporaryPath = output->FullPath();
  std::uint64_t written = 0;
  bool addsUp = true;
  try {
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
      const std::uint64_t moved = CopyBytes(*piece, *output, length, buffer, onChunk);
      written += moved;
      if (moved != length || piece->Length() != length) addsUp = false;
      opened.reset();
      r.progress.SetText(Text(texts::kMergeProgressPiece) + BaseName(path));
      r.progress.SetPos(k);
      r.progress.Repaint();
    }
    ThrowIfStopped(r.stop);
    if (addsUp) {
      // Replacing a file must not lose it to a crash that persists the
      // rename before the data. A new name destroys nothing, and the pieces
      // are still there, so it is not worth waiting for the disk.
      if (replacing) output->Sync();
      output.reset();
      r.files.Rename(temporaryPath, outputPath);
    } else {
      output.reset();
      r.files.Remove(temporaryPath);
    }
  } catch (...) {
    output.reset();
    try {
      r.files.Remove(temporaryPath);
    } catch (const FileError&) {
      // The first error is the one to report.
    }
    throw;
  }

  if (!addsUp) r.prompter.Notify(Text(texts::kMergeChangedDuring));
  r.prompter.Inform(Text(addsUp ? texts::kMergeSucceeded : texts::kMergeFailed),
                    Text(texts::kAppCaption));
  r.progress.Hide();
  // A discarded output was never made; only a merge that made one records it.
  if (addsUp) AppendMergeRecord(r.log, r.files, set.pieceTitle, outputPath);

  outcome.kind = OperationOutcome::Finished;
  outcome.bytesAddUp = addsUp;
  outcome.expected = expected;
  outcome.written = written;
  outcome.outputPath = outputPath;
  return outcome;
}

}  // namespace fendrill
