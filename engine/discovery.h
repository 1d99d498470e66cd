// Examining a piece set beside a chosen first piece: what a merge or a
// verification will work on.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "file_service.h"
#include "interfaces.h"
#include "talk_back.h"

namespace fendrill {

struct PieceSetInfo {
  std::string chosenPath;  // full path of the chosen piece
  std::string folder;      // where the pieces are, full path
  std::string pieceTitle;  // chosen name less its last extension
  std::uint64_t count = 0;
  std::uint64_t total = 0;  // sum of the pieces' lengths
  // Each piece's length when discovery measured it, pieces 1..count.
  std::vector<std::uint64_t> lengths;
  // From the name file; empty when the name file is.
  std::optional<std::string> proposedName;
  // Why the set cannot be joined as it stands, when discovery saw a reason.
  std::optional<Report> problem;
  // The set carries a checksum file.
  bool hasManifest = false;
  // Its recovery files (regular files only), sorted.
  std::vector<std::string> recoveryFiles;
  // Whether discovery looked at the pieces. When not, count, total, lengths,
  // problem, hasManifest and recoveryFiles are empty: the merge's own check
  // measures the set, once.
  bool measured = true;
};

// What one reading of a set's folder found.
struct SetScan {
  std::vector<FolderEntry> pieces;  // 1..count, up to the first gap
  FolderEntry nameFile, batch, manifest;
  // The recovery files that are regular files, by name, sorted; a link or
  // anything else of such a name is no file of the set and is passed over.
  std::vector<std::pair<std::string, FolderEntry>> recovery;
  // The first reason the set cannot be used.
  std::optional<Report> problem;
  Refusal why = Refusal::None;
};

// Looks at the set `title` in `folder` without opening its pieces: a split
// writing it now, an unfinished split, pieces that are not regular files, a
// gap before further pieces, pieces of differing lengths, a full-length last
// piece beside a name file. `chosenName` is measured as `chosenLength`.
SetScan ScanPieceSet(Folder& folder, const std::string& title, const std::string& chosenName,
                     std::uint64_t chosenLength);

// Where discovery hands its results, each as soon as it is known and in this
// order. A result handed over stays valid when a later step fails.
class DiscoverySink {
 public:
  virtual ~DiscoverySink() = default;
  // The chosen piece, opened with writers denied: the caller keeps it for
  // the merge. Handed over first, so it stays held whatever follows.
  virtual void TakeFirstPiece(std::unique_ptr<OpenFile> piece) = 0;
  // The chosen piece's full path.
  virtual void ShowPath(const std::string& fullPath) = 0;
  // The number of pieces found; the set can be joined from now on.
  virtual void ShowCount(std::uint64_t count) = 0;
  // The joined file's size in bytes (a page shows it in KB: bytes >> 10).
  virtual void ShowTotal(std::uint64_t totalBytes) = 0;
  // Only when the set's name file gave a usable name.
  virtual void ShowProposedName(const std::string& name) = 0;
};

struct DiscoveryRequest {
  FileService& files;
  // The chosen piece, as a full path (a relative one is made absolute). The
  // caller has let go of any piece it held from an earlier discovery.
  std::string chosenPath;
  // Told once when the chosen piece does not open (CannotOpen).
  Reporter& reporter;
  DiscoverySink& sink;
  // False for a caller that shows nothing of the set and hands it straight
  // to the merge: the pieces are then not looked at here (no ShowCount, no
  // ShowTotal), since the merge checks every piece again before it writes
  // and a second look at each one would only cost time.
  bool measure = true;
};

// The piece title of a chosen piece: its file name less the last extension
// ("report.doc.001" -> "report.doc").
std::string PieceTitleOf(const std::string& chosenPath);

// The name a name file's bytes propose: decoded, only the last path
// component, and nothing when that is empty, "." or "..", holds a control
// character, or the file is longer than a name can be.
std::optional<std::string> ProposedNameFromNameFile(const std::string& bytes);

// Nothing when the chosen piece cannot be opened (the reporter was told). Each
// piece is measured once, by name in its held folder, without being opened
// (unless `measure` is false).
// Raises FileError when the folder cannot be read; what was handed to the
// sink until then stays valid.
std::optional<PieceSetInfo> DiscoverPieceSet(const DiscoveryRequest& request);

}  // namespace fendrill
