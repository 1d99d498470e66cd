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

  NativeFileService files;
  DiscoveryReporter discoveryReporter;
  TerminalDiscoverySink sink;
  TerminalProgress progress(false);
  TerminalPrompter prompter(false, &progress);
  ReporterFor reporter(prompter);
  const StopOnSignals signals;
  EndAtOnceOnStop(ForTerminal(std::string(texts::kStoppedNothingLeft) + "\n"));
  return RunReportingFileErrors(progress, &signals, [&]() -> int {
    auto info = DiscoverPieceSet(
        {.files = files, .chosenPath = line->operands[0], .reporter = discoveryReporter, .sink = sink});
    if (!info) return kExitFileError;
    const VerifyOutcome v = VerifyPieceSet(files, *info, reporter, &signals.signal());
    if (!v.finished) return kExitRefused;
    return v.firstBad != 0 ? kExitWrongResult : kExitOk;
  });
}

}  // namespace fendrill::cli
