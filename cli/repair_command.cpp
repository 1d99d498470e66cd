#include "command_line.h"
#include "error_report.h"
#include "progress_bar.h"
#include "stop_signals.h"
#include "terminal_prompter.h"
#include "cli_texts.h"
#include "commands.h"
#include "discovery_support.h"
#include "recovery.h"

namespace fendrill::cli {

int RunRepair(int argc, char** argv) {
  int status = kExitOk;
  auto line = ParseCommandLine(argc, argv, kRepairSyntax, status);
  if (!line) return status;

  NativeFileService files;
  DiscoveryReporter discoveryReporter;
  TerminalDiscoverySink sink;
  TerminalProgress progress(false);
  TerminalPrompter prompter(false, &progress);
  ReporterFor reporter(prompter);
  const StopOnSignals signals;
  return RunReportingFileErrors(progress, &signals, [&]() -> int {
    auto info = DiscoverPieceSet(
        {.files = files, .chosenPath = line->operands[0], .reporter = discoveryReporter, .sink = sink});
    if (!info) return kExitFileError;
    // The chosen piece may be one to rebuild: it is not held meanwhile.
    sink.firstPiece.reset();
    const RepairOutcome outcome = RepairPieceSet(files, *info, reporter, &signals.signal());
    return outcome.refusal == Refusal::None ? kExitOk : kExitRefused;
  });
}

}  // namespace fendrill::cli
