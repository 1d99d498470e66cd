// Examining a piece set beside a chosen first piece, and joining it back into
// one file.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "file_service.h"
#include "interfaces.h"

namespace fendrill {

// Where discovery hands its results, each as soon as it is known and in this
// order. A result handed over stays valid when a later step fails.
class DiscoverySink {
 public:
  virtual ~DiscoverySink() = default;
  // The chosen piece's full path; it opened.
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
  // The chosen piece, as a full path (a relative one is made absolute).
  std::string chosenPath;
  // The caller's holder of the chosen piece: emptied first, then holds the
  // chosen piece opened with writers denied.
  std::unique_ptr<OpenFile>& firstPiece;
  Prompter& prompter;
  DiscoverySink& sink;
};

struct PieceSetInfo {
  std::string chosenPath;  // full path of the chosen piece
  std::string folder;      // where the pieces are, full path
  std::string pieceTitle;  // chosen name less its last extension
  std::uint64_t count = 0;
  std::uint64_t total = 0;  // sum of the pieces' lengths
  std::optional<std::string> proposedName;
};

// The piece title of a chosen piece: its file name less the last extension
// ("report.doc.001" -> "report.doc").
std::string PieceTitleOf(const std::string& chosenPath);

// The name a name file's bytes propose: decoded, only the last path
// component, and nothing when that is empty, "." or "..", holds a control
// character, or the file is longer than a name can be.
std::optional<std::string> ProposedNameFromNameFile(const std::string& bytes);

// Nothing when the chosen piece cannot be opened (the user was told). Raises
// FileError when a piece the count found cannot be measured; what was handed
// to the sink until then stays valid and the chosen piece stays open.
std::optional<PieceSetInfo> DiscoverPieceSet(const DiscoveryRequest& request);

struct MergeRequest {
  FileService& files;
  // As the user typed it; a relative name is taken in `folder`.
  std::string outputName;
  // The chosen piece held open since discovery; released once the
  // replacement question has been passed. When it is no longer held the
  // merge opens it again by `firstPiecePath`.
  std::unique_ptr<OpenFile>& firstPiece;
  std::string firstPiecePath;
  std::string pieceTitle;
  std::string folder;  // full path of the pieces' folder
  std::uint64_t count = 0;
  bool showProgress = true;
  ProgressSink& progress;
  Prompter& prompter;
  OperationLog& log;
};

// What a finished merge left behind, for front ends that want more than the
// outcome (the terminal's exit status).
struct MergeSummary {
  bool bytesAddUp = false;      // the output was put in place
  std::uint64_t expected = 0;   // the pieces' lengths when checked
  std::uint64_t written = 0;    // bytes actually copied
  std::string outputPath;       // full path of the merged file
};

// Refused when a check stopped it before anything was written: empty name,
// first piece cannot be opened again, pieces that do not form one set,
// replacement declined, no memory. Finished when every piece was copied;
// then the output is in place only when the bytes added up. Raises FileError
// when a file operation fails; the temporary output is removed first and an
// existing file of the output's name is left as it was.
OperationOutcome MergePieces(const MergeRequest& request, MergeSummary* summary = nullptr);

}  // namespace fendrill
