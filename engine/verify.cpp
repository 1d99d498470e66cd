#include "verify.h"

#include "checksum_file.h"
#include "hash_pool.h"
#include "paths.h"
#include "piece_set.h"

namespace fendrill {

namespace {

VerifyOutcome Refused(Reporter& reporter, Refusal why, Report report) {
  reporter.Tell(report);
  VerifyOutcome result;
  result.refusal = why;
  return result;
}

// Opens a piece in the held folder, or raises the file layer's error naming
// it: a piece that was there a moment ago and now cannot be had.
std::unique_ptr<OpenFile> OpenPiece(Folder& folder, const std::string& name) {
  Opened piece = folder.OpenRead(name);
  if (!piece) throw piece.error();
  return piece;
}

// Every piece's digest, hashed side by side; a stop ends the hashing at its
// next chunk.
std::vector<std::string> HashPieces(Folder& folder, const std::string& title, std::size_t count,
                                    const StopSignal* stop) {
  HashPool hashes(0, stop);
  for (std::size_t k = 1; k <= count; ++k) {
    ThrowIfStopped(stop);
    const auto piece = OpenPiece(folder, PieceName(title, k));
    hashes.Submit(*piece, 0, piece->Length(), piece->FullPath());
  }
  std::vector<std::string> got = hashes.Wait();
  ThrowIfStopped(stop);
  return got;
}

}  // namespace

VerifyOutcome VerifyPieceSet(FileService& files, const PieceSetInfo& set, Reporter& reporter,
                             const StopSignal* stop) {
  const auto folder = files.OpenFolder(set.folder);
  const std::string& title = set.pieceTitle;
  const std::uint64_t chosenLength = set.lengths.empty() ? 0 : folder->Look(BaseName(set.chosenPath)).length;
  const SetScan scan = ScanPieceSet(*folder, title, BaseName(set.chosenPath), chosenLength);
  if (scan.problem) return Refused(reporter, scan.why, *scan.problem);
  if (scan.manifest.kind != FolderEntry::Regular) return Refused(reporter, Refusal::NoManifest, {Said::NoManifest});
  const auto digests = ReadManifest(*folder, title);
  if (!digests) return Refused(reporter, Refusal::Mismatch, {Said::ManifestUnreadable});
  const std::size_t count = scan.pieces.size();
  if (digests->size() > count)
    return Refused(reporter, Refusal::Incomplete, {Said::PieceMissing, PieceName(title, count + 1)});
  const std::vector<std::string> got = HashPieces(*folder, title, digests->size(), stop);

  VerifyOutcome result;
  result.finished = true;
  for (std::size_t i = 0; i < count; ++i) {
    if (i >= got.size() || got[i] != (*digests)[i]) {
      result.firstBad = i + 1;
      reporter.Tell({Said::DigestMismatch, PieceName(title, i + 1)});
      return result;
    }
  }
  reporter.Conclude({Said::VerifySucceeded});
  return result;
}

}  // namespace fendrill
