// A piece set's recovery files: written with the set, read back to find and
// rebuild lost or damaged pieces. The PAR2 code sees the set's folder only
// through the interfaces here.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "discovery.h"
#include "file_service.h"
#include "interfaces.h"
#include "par2/repair.h"
#include "set_writer.h"
#include "stop.h"

namespace fendrill {

// How much recovery a split writes.
struct RecoveryRequest {
  enum Kind { None, Pieces, Percent };
  Kind kind = None;
  // Pieces: how many lost pieces it rebuilds; Percent: recovery data as a
  // percentage of the pieces.
  unsigned amount = 0;
  explicit operator bool() const { return kind != None && amount > 0; }
};

// Parses "N" (pieces) or "P%" (percent); nothing for anything else, 0 and
// values past what a set can hold included.
std::optional<RecoveryRequest> ParseRecoveryAmount(const std::string& text);

// Writes the recovery files of `title`'s pieces, already in `set` under
// their hidden names with the given lengths, into `set` as further files of
// it; returns their names. Raises FileError, OperationStopped, and
// par2::Par2Error when the request makes no recovery set (more slices than
// the format takes).
std::vector<std::string> WriteRecoveryFiles(SetWriter& set, const std::string& title,
                                            const std::vector<std::uint64_t>& lengths, RecoveryRequest request,
                                            const StopSignal* stop, std::uint64_t memoryBudget = std::uint64_t{256} << 20);

namespace par2 {
class Par2Writer;
}

// Recovery files computed from the bytes a split's checksum pass reads back,
// so that the pieces are not read once more for them. Made before the first
// piece is written: a source of known length says every piece's length and
// first bytes, which fix the set's layout.
class SplitRecovery {
 public:
  // For `source` (`total` bytes) cut into pieces of `pieceSize` bytes, the
  // last one shorter or empty. Reads each piece's first 16 KiB from the
  // source. Raises par2::Par2Error when the pieces make no recovery set.
  SplitRecovery(OpenFile& source, const std::string& title, std::uint64_t total, std::uint64_t pieceSize,
                RecoveryRequest request, const StopSignal* stop);
  ~SplitRecovery();
  SplitRecovery(const SplitRecovery&) = delete;
  SplitRecovery& operator=(const SplitRecovery&) = delete;

  std::uint64_t PieceCount() const;
  // Piece `piece` (from 1), its bytes in order from its start; pieces may
  // be fed from several threads, each piece from one.
  void Feed(std::uint64_t piece, std::span<const char> bytes);
  // Writes the recovery files into `set`, which holds the pieces as hidden
  // parts (read again only when the recovery data did not fit in memory at
  // once); returns their names. Raises par2::Par2Error when a piece's bytes
  // were not the source's.
  std::vector<std::string> Finish(SetWriter& set);

 private:
  class Pieces;
  std::string title_;
  std::unique_ptr<Pieces> pieces_;
  std::unique_ptr<par2::Par2Writer> writer_;
};

// The names in `folder` that are `title`'s recovery files, sorted.
std::vector<std::string> RecoveryFilesOf(Folder& folder, const std::string& title);

// What the recovery files say of a set now.
struct RecoveryCheck {
  // The set has recovery files that describe its pieces.
  bool usable = false;
  // Pieces in the set, as the recovery files, the checksum file and the
  // folder together count them.
  std::uint64_t pieceCount = 0;
  // Piece numbers lost or damaged, ascending.
  std::vector<std::uint64_t> lostPieces;
  // How many of them the recovery slices at hand rebuild.
  std::uint64_t rebuildable = 0;
  bool Repairable() const { return usable && rebuildable >= lostPieces.size(); }

  // For the rebuild.
  par2::RecoverySet set;
  par2::Diagnosis diagnosis;
  std::vector<std::string> recoveryFiles;
  // Empty pieces the recovery files leave out, made again from the
  // checksum file (their digest is the empty input's).
  std::vector<std::uint64_t> emptyPieces;
};

// Reads `title`'s recovery files in `folder` and checks every piece they
// describe. `proven` (piece k at k-1) marks pieces already hashed whole
// against the checksum file, which are not read again; `digests` are the
// checksum file's, when the set has one. Nothing usable when the set has no
// recovery files, or none that hold for its pieces (a name in them that is
// not one of the set's files makes them another set's).
RecoveryCheck CheckWithRecovery(Folder& folder, const std::string& title,
                                const std::optional<std::vector<std::string>>& digests,
                                const std::vector<bool>& proven, const StopSignal* stop);

// Rebuilds the lost pieces of a repairable check into `set` under hidden
// names and places them, each whole; returns the piece numbers rebuilt.
// Nothing is placed unless every one was rebuilt. Raises FileError,
// OperationStopped and par2::Par2Error (a rebuilt slice that does not hold).
std::vector<std::uint64_t> RebuildPieces(SetWriter& set, const std::string& title, const RecoveryCheck& check,
                                         const StopSignal* stop);

// The lost pieces of `pieces` in words: their names joined for a sentence.
std::string PieceList(const std::string& title, const std::vector<std::uint64_t>& pieces);

struct RepairOutcome {
  Refusal refusal = Refusal::None;
  std::vector<std::uint64_t> rebuilt;
};

// Rebuilds a discovered set's lost and damaged pieces from its recovery
// files without joining it, holding the set's folder as a split does. Tells
// `reporter` why it cannot (no usable recovery files, too few slices: then
// nothing is written) and concludes with what it rebuilt, or that nothing
// needed it. Raises FileError and OperationStopped, leaving the set as it
// was.
RepairOutcome RepairPieceSet(FileService& files, const PieceSetInfo& set, Reporter& reporter,
                             const StopSignal* stop);

}  // namespace fendrill
