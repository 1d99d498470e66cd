// Joining a discovered piece set back into one file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "clock.h"
#include "discovery.h"
#include "file_service.h"
#include "interfaces.h"
#include "stop.h"
#include "talk_back.h"

namespace fendrill {

struct MergeRequest {
  FileService& files;
  // What discovery found; the pieces are checked against its lengths (or,
  // when it did not measure them, measured by the merge's own check).
  const PieceSetInfo& set;
  // As the user typed it; a relative name is taken in the set's folder.
  std::string outputName;
  // The chosen piece the caller has held since discovery. Null when it is no
  // longer held: the merge then writes nothing and asks for the set to be
  // opened again.
  OpenFile* firstPiece = nullptr;
  // When set, the joined bytes go straight to this stream (standard output)
  // as they are copied, and outputName only names it; nothing is put in
  // place and nothing is asked.
  OpenFile* outputStream = nullptr;
  // A display that shows nothing is a SilentProgress.
  ProgressSink& progress;
  Reporter& reporter;
  OperationLog& log;
  // When set and requested, the merge stops and removes its temporary output.
  const StopSignal* stop = nullptr;
  // Stamps the log's record; the system's clock when null.
  Clock* clock = nullptr;
  // Called once every check has passed, before the output is made: the
  // moment another program would have to act to change what the checks saw.
  std::function<void()> onChecked = {};
  // A set with lost or damaged pieces and recovery files that rebuild them
  // is mended before it is joined; when set, the user is asked first.
  bool askBeforeRepair = false;
  // Lets the caller's hold on firstPiece go, called when a piece rebuilt
  // from the recovery files is to take the chosen piece's own name: Windows
  // puts no file over one that is open. The merge then reads that piece by
  // name in the folder it holds. Without it the hold is kept throughout.
  std::function<void()> releaseFirstPiece = {};
};

struct MergeOutcome : OperationOutcome {
  std::uint64_t expected = 0;  // the pieces' lengths when discovered
  std::uint64_t written = 0;   // bytes actually copied
  std::string outputPath;      // full path of the merged file
  // The pieces were held against the set's checksum file; a set without one
  // is joined unchecked.
  bool checked = false;
  std::vector<std::uint64_t> rebuilt;  // pieces rebuilt from recovery files
};

// Refused when a check stopped it before anything was written: empty name,
// first piece no longer held, pieces that do not form one set, replacement
// declined. Finished when every piece was copied; then the output is in place
// only when every piece still had its discovered length. Raises FileError when
// a file operation fails and OperationStopped when the stop was requested;
// the temporary output is removed first and an existing file of the output's
// name is left as it was.
MergeOutcome MergePieces(const MergeRequest& request);

}  // namespace fendrill
