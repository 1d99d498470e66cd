#include <unistd.h>

#include <optional>

#include "command_line.h"
#include "error_report.h"
#include "progress_bar.h"
#include "stdout_log.h"
#include "stop_signals.h"
#include "terminal_prompter.h"
#include "terminal_text.h"
#include "cli_texts.h"
#include "engine_texts.h"
#include "commands.h"
#include "discovery_support.h"
#include "paths.h"
#include "standard_streams.h"

namespace fendrill::cli {

namespace {
// Without -o: the name file's name, or the piece title when it gives none
// (a terminal has no field to leave empty).
std::string DefaultOutputName(const PieceSetInfo& info) {
  return info.proposedName && !info.proposedName->empty() ? *info.proposedName : info.pieceTitle;
}
}  // namespace

int RunMerge(int argc, char** argv) {
  int status = kExitOk;
  auto line = ParseCommandLine(argc, argv, kMergeSyntax, status);
  if (!line) return status;
  const bool yes = line->Has("--yes");
  const bool quiet = line->Has("--quiet");
  const std::optional<std::string> output = line->Value("--output");
  const bool toStandardOutput = output && *output == "-";

  NativeFileService files;
  TerminalProgress progress(!quiet);
  ProgressOnDisplay shown(progress);
  TerminalPrompter prompter(yes, &progress);
  ReporterFor reporter(prompter);
  DiscoveryReporter discoveryReporter;
  StdoutLog log;
  std::unique_ptr<OpenFile> stream;
  if (toStandardOutput) {
    // Standard output carries the joined bytes and nothing else.
    if (WasClosedAtStart(STDOUT_FILENO)) {
      ReportFileError(ClosedStreamError(STDOUT_FILENO));
      return kExitFileError;
    }
    stream = StandardOutput();
    prompter.InformOnStandardError();
    log.OnStandardError();
  }
  if (quiet) {
    prompter.HoldOutcome();
    log.Silence();
  }
  TerminalDiscoverySink sink;
  const StopOnSignals signals;
  return RunReportingFileErrors(progress, &signals, [&]() -> int {
    // Nothing of the set is shown before the merge, whose own check looks
    // at every piece: discovery need not look at them too.
    auto info = DiscoverPieceSet({.files = files,
                                  .chosenPath = line->operands[0],
                                  .reporter = discoveryReporter,
                                  .sink = sink,
                                  .measure = false});
    if (!info) return kExitFileError;
    // As in every terminal tool, a relative -o is taken in the current
    // directory; without one the output stays beside the pieces.
    std::string outputName = DefaultOutputName(*info);
    if (toStandardOutput) outputName = std::string(texts::kCliStandardOutput);
    else if (output && !output->empty() && output->back() == '/')
      // A folder, as for cp and mv: the file goes into it under its own
      // name, and a folder that is not there is an error.
      outputName = JoinPath(AbsolutePath(*output), DefaultOutputName(*info));
    else if (output) outputName = output->empty() ? std::string() : AbsolutePath(*output);
    const MergeOutcome outcome = MergePieces({
        .files = files,
        .set = *info,
        .outputName = outputName,
        .firstPiece = sink.firstPiece.get(),
        .outputStream = stream.get(),
        .progress = shown,
        .reporter = reporter,
        .log = log,
        .stop = &signals.signal(),
        .releaseFirstPiece = [&] { sink.firstPiece.reset(); },
    });
    const int status = TellHeldOutcomeOnFailure(prompter, OutcomeStatus(outcome));
    // A set without a checksum file is joined on its structure alone: say so
    // after the outcome, where a script's output stays clean.
    if (status == kExitOk && !outcome.checked && !quiet) PrintErr(std::string(texts::kMergeUnchecked) + "\n");
    return status;
  });
}

}  // namespace fendrill::cli
