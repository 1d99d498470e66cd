#include "merge.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <vector>

#include "engine_texts.h"
#include "operation_log.h"
#include "piece_set.h"

namespace fendrill {

namespace {

// Name files longer than this are not taken for a name.
constexpr std::uint64_t kLongestNameFile = 254;

std::string Text(std::string_view t) { return std::string(t); }

// Opens a piece with writers denied, or raises the file layer's error naming
// it: a piece that was there a moment ago and now cannot be had.
std::unique_ptr<OpenFile> OpenPiece(FileService& files, const std::string& path) {
  auto piece = files.OpenReadDenyWrite(path);
  if (!piece) ThrowFileError(path);
  return piece;
}

// A piece's length; the one already held open is measured through its handle.
std::uint64_t PieceLength(FileService& files, const std::string& path, const OpenFile* held) {
  if (held && held->FullPath() == path) return held->Length();
  return OpenPiece(files, path)->Length();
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
  r.firstPiece.reset();
  const std::string chosen = AbsolutePath(r.chosenPath);
  const std::string chosenName = BaseName(chosen);
  std::unique_ptr<OpenFile> opened = r.files.OpenReadDenyWrite(chosen);
  if (!opened) {
    r.prompter.Notify(Text(texts::kCannotOpenFile) + chosenName);
    return std::nullopt;
  }
  r.firstPiece = std::move(opened);

  PieceSetInfo info;
  info.chosenPath = chosen;
  info.folder = FolderOf(chosen);
  info.pieceTitle = PieceTitleOf(chosen);
  r.sink.ShowPath(chosen);

  // Numbering starts at 1 whatever piece was chosen; the count runs from
  // piece 2 up to the first gap.
  const auto piecePath = [&](std::uint64_t k) { return JoinPath(info.folder, PieceName(info.pieceTitle, k)); };
  info.count = 1;
  while (r.files.Exists(piecePath(info.count + 1))) ++info.count;
  r.sink.ShowCount(info.count);

  for (std::uint64_t k = 1; k <= info.count; ++k) {
    info.total += PieceLength(r.files, piecePath(k), r.firstPiece.get());
  }
  r.sink.ShowTotal(info.total);

  if (auto nameFile = r.files.OpenReadDenyWrite(JoinPath(info.folder, NameFileName(info.pieceTitle)))) {
    std::optional<std::string> proposed;
    const std::uint64_t length = nameFile->Length();
    if (length <= kLongestNameFile) {
      std::string bytes(static_cast<std::size_t>(length), '\0');
      bytes.resize(nameFile->Read(bytes));
      proposed = ProposedNameFromNameFile(bytes);
    }
    if (!proposed && !info.pieceTitle.empty()) proposed = info.pieceTitle;
    if (proposed) {
      info.proposedName = proposed;
      r.sink.ShowProposedName(*proposed);
    }
  }
  return info;
}

OperationOutcome MergePieces(const MergeRequest& r, MergeSummary* summary) {
  if (r.outputName.empty()) {
    r.prompter.Notify(Text(texts::kMergeEmptyName));
    return OperationOutcome::Refused;
  }
  if (!r.firstPiece) {
    r.firstPiece = r.files.OpenReadDenyWrite(r.firstPiecePath);
    if (!r.firstPiece) {
      r.prompter.Notify(Text(texts::kCannotOpenFile) + BaseName(r.firstPiecePath));
      return OperationOutcome::Refused;
    }
  }
  const std::string outputPath = OutputPath(r.folder, r.outputName);
  const auto piecePath = [&](std::uint64_t k) { return JoinPath(r.folder, PieceName(r.pieceTitle, k)); };

  // One set: every piece but the last as long as the first, the last not
  // longer. A truncated download or pieces of two splits mixed stop here,
  // before anything is written.
  std::vector<std::uint64_t> lengths;
  lengths.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(r.count, 1u << 16)));
  std::uint64_t expected = 0;
  for (std::uint64_t k = 1; k <= r.count; ++k) {
    const std::string path = piecePath(k);
    const std::uint64_t length = PieceLength(r.files, path, r.firstPiece.get());
    const bool fits = k == 1 || (k < r.count ? length == lengths.front() : length <= lengths.front());
    if (!fits) {
      r.prompter.Notify(Text(texts::kMergeMismatchPrefix) + BaseName(path) +
                        Text(texts::kMergeMismatchSuffix));
      return OperationOutcome::Refused;
    }
    lengths.push_back(length);
    expected += length;
  }

  if (r.files.IsFolder(outputPath)) ThrowFileError(outputPath, EISDIR);
  const bool replacing = r.files.Exists(outputPath);
  if (replacing) {
    const std::string question = Text(texts::kMergeReplacePrefix) + r.outputName +
                                 Text(texts::kMergeReplaceSuffix);
    if (!r.prompter.AskOkCancel(question, Text(texts::kAppCaption))) return OperationOutcome::Refused;
  }
  // Past the question the pieces are opened again by name, one at a time.
  r.firstPiece.reset();

  std::vector<char> buffer = TryAllocateCopyBuffer(
      static_cast<std::size_t>(std::clamp<std::uint64_t>(expected, 1, kCopyBufferSize)));
  if (buffer.empty()) {
    r.prompter.Notify(Text(texts::kMergeNoMemory));
    return OperationOutcome::Refused;
  }

  if (r.showProgress) {
    r.progress.Show();
    r.progress.SetText(Text(texts::kMergeProgressStart));
    r.progress.SetRange(r.count);
    r.progress.SetPos(1);
    r.progress.Repaint();
  }

  std::unique_ptr<OpenFile> output =
      r.files.CreateTemporary(FolderOf(outputPath), TemporaryPrefix(BaseName(outputPath)));
  const std::string temporaryPath = output->FullPath();
  std::uint64_t written = 0;
  bool addsUp = true;
  try {
    RepaintPacer pacer(r.progress, r.showProgress);
    for (std::uint64_t k = 1; k <= r.count; ++k) {
      const std::string path = piecePath(k);
      auto piece = OpenPiece(r.files, path);
      // Whole pieces, to their end: a piece that changed since the check
      // shows in its count.
      const std::uint64_t moved =
          CopyBytes(*piece, *output, std::numeric_limits<std::uint64_t>::max(), buffer, pacer);
      piece.reset();
      written += moved;
      if (moved != lengths[static_cast<std::size_t>(k - 1)]) addsUp = false;
      if (r.showProgress) {
        r.progress.SetText(Text(texts::kMergeProgressPiece) + BaseName(path));
        r.progress.SetPos(k);
        r.progress.Repaint();
      }
    }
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
  if (r.showProgress) r.progress.Hide();
  // A discarded output was never made; only a merge that made one records it.
  if (addsUp) AppendMergeRecord(r.log, r.files, r.pieceTitle, outputPath);

  if (summary) {
    summary->bytesAddUp = addsUp;
    summary->expected = expected;
    summary->written = written;
    summary->outputPath = outputPath;
  }
  return OperationOutcome::Finished;
}

}  // namespace fendrill
