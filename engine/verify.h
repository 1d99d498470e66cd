// Checking a discovered piece set against its checksum file without joining
// it.
#pragma once

#include <cstdint>
#include <string>

#include "discovery.h"
#include "file_service.h"
#include "interfaces.h"
#include "stop.h"
#include "talk_back.h"

namespace fendrill {

struct VerifyOutcome {
  // A check refused the set (NoManifest: it has no checksum file).
  Refusal refusal = Refusal::None;
  // Every piece was hashed; firstBad is the first that did not match.
  bool finished = false;
  std::uint64_t firstBad = 0;
};

// Checks a set against its checksum file without joining it; the pieces are
// hashed side by side. A refusal or the first damaged piece is told to the
// reporter, a whole set concluded (VerifySucceeded). Raises FileError, and
// OperationStopped when the stop is requested, also while the pieces are
// being hashed.
VerifyOutcome VerifyPieceSet(FileService& files, const PieceSetInfo& set, Reporter& reporter,
                             const StopSignal* stop);

}  // namespace fendrill
