#include "split.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include "copy.h"
#include "engine_texts.h"
#include "operation_log.h"
#include "paths.h"
#include "piece_set.h"
#include "progress.h"

namespace fendrill {

namespace {

std::string Text(std::string_view t) { return std::string(t); }

}  // namespace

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

SplitOutcome SplitFile(const SplitRequest& r) {
  SplitOutcome outcome;
  const auto refuse = [&](Refusal why, std::string_view text) {
    r.prompter.Notify(Text(text));
    outcome.refusal = why;
    return outcome;
  };
  OpenFile& source = r.source;
  // A split stopped by an error may have left the source part-read.
  if (!r.streamed) source.Rewind();
  const std::uint64_t total = r.streamed ? kUnknownTotal : source.Length();
  const std::uint64_t pieceSize = PieceSizeBytes(r.sizeValue, r.unit);

  if (pieceSize == 0) return refuse(Refusal::SizeZero, texts::kSplitSizeZero);
  if (!r.streamed) {
    if (pieceSize > total) return refuse(Refusal::PieceLarger, texts::kSplitPieceLarger);
    if (pieceSize < total / 1000) return refuse(Refusal::TooManyPieces, texts::kSplitTooManyPieces);
  }
  CopyBuffer buffer(static_cast<std::size_t>(std::min<std::uint64_t>(pieceSize, kCopyBufferSize)));

  const std::string title = r.streamed ? r.sourceName : source.DisplayTitle();
  const std::string sourcePath = r.streamed ? r.sourceName : source.FullPath();
  r.progress.Show();
  r.progress.SetText(Text(texts::kSplitProgressStart));
  r.progress.SetRange(r.streamed ? 0 : total / pieceSize);
  r.progress.SetPos(1);
  ByteProgress bytes(r.progress, total, r.stop);
  bytes.Start();
  r.progress.Repaint();

  const std::string parent = !r.outputFolder.empty() ? AbsolutePath(r.outputFolder)
                             : r.streamed            ? AbsolutePath(".")
                                                     : FolderOf(source.FullPath());
  const std::string folder = JoinPath(parent, PiecesFolderName(r.streamed ? title : source.FileName()));
  const bool folderExisted = r.files.IsFolder(folder);
  r.files.MakeFolder(folder);

  std::vector<std::string> written;
  std::unique_ptr<OpenFile> batch;
  std::uint64_t count = 1;
  std::uint64_t lastRead = 0;
  bool success = false;
  try {
    const ChunkCallback onChunk = [&bytes](std::uint64_t n) { bytes.Add(n); };
    for (;;) {
      ThrowIfStopped(r.stop);
      const std::string name = PieceName(title, count);
      const std::string path = JoinPath(folder, name);
      written.push_back(path);
      auto piece = r.files.CreateForWrite(path);
      lastRead = CopyBytes(source, *piece, pieceSize, buffer, onChunk);
      piece.reset();
      r.progress.SetText(Text(texts::kSplitProgressPiece) + name);
      r.progress.SetPos(count);
      r.progress.Repaint();
      if (lastRead < pieceSize) break;
      ++count;
    }

    // The last moment a stop leaves nothing behind: past the name file,
    // pieces of an earlier split are removed and cannot be given back.
    ThrowIfStopped(r.stop);
    const std::string nameFile = JoinPath(folder, NameFileName(title));
    written.push_back(nameFile);
    r.files.CreateForWrite(nameFile)->Write(EncodeStoredName(r.sourceName));

    // Pieces of an earlier, longer split into this folder would be taken
    // for part of this set by a later merge.
    for (std::uint64_t k = count + 1;; ++k) {
      const std::string stale = JoinPath(folder, PieceName(title, k));
      if (!r.files.Exists(stale)) break;
      r.files.Remove(stale);
    }

    // A stream's length is what was read of it.
    success = r.streamed || lastRead + (count - 1) * pieceSize == total;

    const std::string batchPath = JoinPath(folder, SelfMergeFileName(title));
    std::optional<std::string> line;
    if (success && r.createBatch) line = SelfMergeLine(title, count, r.sourceName);
    if (line) {
      written.push_back(batchPath);
      batch = r.files.CreateForWrite(batchPath);
      batch->Write(*line);
    } else if (r.files.Exists(batchPath)) {
      // An earlier split's self-merge file would rejoin the wrong pieces.
      r.files.Remove(batchPath);
    }
    if (success && r.createBatch && !line) r.prompter.Notify(Text(texts::kSelfMergeUnsafeName));
  } catch (...) {
    // A file error or a stop: nothing this split wrote may stay.
    batch.reset();
    for (const auto& path : written) {
      try {
        r.files.Remove(path);
      } catch (const FileError&) {
        // The first error is the one to report.
      }
    }
    if (!folderExisted) r.files.RemoveEmptyFolder(folder);
    throw;
  }

  r.prompter.Inform(Text(success ? texts::kSplitSucceeded : texts::kSplitFailed),
                    Text(texts::kAppCaption));
  r.progress.Hide();
  AppendSplitRecord(r.log, r.files, sourcePath, count);

  outcome.kind = OperationOutcome::Finished;
  outcome.bytesAddUp = success;
  outcome.pieceCount = count;
  outcome.selfMergeWritten = batch != nullptr;
  outcome.folder = folder;
  return outcome;
}

}  // namespace fendrill
