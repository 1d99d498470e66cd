/*
 * Runs VerifyPieceSet on the discovered set and turns its result into an exit status.
 */
#include "terminal_text.h"
#include "cli_texts.h"
#include "engine_texts.h"
#include "commands.h"
#include "discovery_support.h"

namespace fendrill::cli {

int RunVerify(int argc, char** argv) {
  const std::string farewell = ForTerminal(std::string(texts::kStoppedNothingLeft) + "\n");
  return RunOnDiscoveredSet(argc, argv, kVerifySyntax, farewell, [](const DiscoveredSet& set) {
    const VerifyOutcome v = VerifyPieceSet(set.files, set.info, set.reporter, &set.stop);
    // Tested first, so that firstBad decides the status only for a check that finished.
    if (!v.finished) return kExitRefused;
    return v.firstBad != 0 ? kExitWrongResult : kExitOk;
  });
}

}  // namespace fendrill::cli
