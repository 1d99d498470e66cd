#include "command_line.h"
#include "error_report.h"
#include "progress_bar.h"
#include "stop_signals.h"
#include "terminal_text.h"
#include "cli_texts.h"
#include "engine_texts.h"
#include "commands.h"
#include "discovery_support.h"

namespace fendrill::cli {

int RunVerify(int argc, char** argv) {
  int status = kExitOk;
  auto line = ParseCommandLine(argc, argv, kVerifySyntax, status);
  if (!line) return status;

  PosixFileService files;
  DiscoveryPrompter prompter;
  TerminalDiscoverySink sink;
  TerminalProgress progress(false);
  const StopOnSignals signals;
  EndAtOnceOnStop(ForTerminal(std::string(texts::kStoppedNothingLeft) + "\n"));
  return RunReportingFileErrors(progress, &signals, [&]() -> int {
    auto info = DiscoverPieceSet(
        {.files = files, .chosenPath = line->operands[0], .prompter = prompter, .sink = sink});
    if (!info) return kExitFileError;
    const VerifyOutcome v = VerifyPieceSet(files, *info, &signals.signal());
    // A stop that came while the pieces were hashed: the outcome is not
    // told, as for any stopped command.
    ThrowIfStopped(&signals.signal());
    if (!v.finished) {
      ReportError(v.message);
      return kExitRefused;
    }
    if (v.firstBad != 0) {
      ReportError(v.message);
      return kExitWrongResult;
    }
    PrintOut(v.message + "\n");
    return kExitOk;
  });
}

}  // namespace fendrill::cli
