#include "commands.h"
#include "discovery_support.h"
#include "recovery.h"

namespace fendrill::cli {

int RunRepair(int argc, char** argv) {
  return RunOnDiscoveredSet(argc, argv, kRepairSyntax, std::nullopt, [](const DiscoveredSet& set) {
    // The chosen piece may be one to rebuild: it is not held meanwhile.
    set.sink.firstPiece.reset();
    const RepairOutcome outcome = RepairPieceSet(set.files, set.info, set.reporter, &set.stop);
    return outcome.refusal == Refusal::None ? kExitOk : kExitRefused;
  });
}

}  // namespace fendrill::cli
