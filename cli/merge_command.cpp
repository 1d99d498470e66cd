#include <iostream>
#include <optional>

#include "cli_support.h"
#include "cli_texts.h"
#include "commands.h"
#include "discovery_support.h"

namespace fendrill::cli {

namespace {
// Without -o: the name file's name, or the piece title when it gives none
// (a terminal has no field to leave empty).
std::string DefaultOutputName(const PieceSetInfo& info) {
  return info.proposedName && !info.proposedName->empty() ? *info.proposedName : info.pieceTitle;
}
}  // namespace

int RunMerge(const std::vector<std::string>& args) {
  int status = kExitOk;
  auto line = ParseCommandLine(args,
                               {.flags = {"--yes", "--quiet"},
                                .valueOptions = {"-o"},
                                .operands = 1,
                                .usage = texts::kCliMergeUsage},
                               status);
  if (!line) return status;
  const bool yes = line->Has("--yes");
  const bool quiet = line->Has("--quiet");
  const std::optional<std::string> outputName = line->Value("-o");

  PosixFileService files;
  TerminalProgress progress(!quiet);
  TerminalPrompter prompter(yes, &progress);
  DiscoveryPrompter discoveryPrompter;
  StdoutLog log;
  TerminalDiscoverySink sink;
  const StopOnSignals signals;
  return RunReportingFileErrors(progress, &signals, [&]() -> int {
    auto info = DiscoverPieceSet(
        {.files = files, .chosenPath = line->operands[0], .prompter = discoveryPrompter, .sink = sink});
    if (!info) return kExitFileError;
    const MergeOutcome outcome = MergePieces({
        .files = files,
        .set = *info,
        .outputName = outputName ? *outputName : DefaultOutputName(*info),
        .firstPiece = sink.firstPiece.get(),
        .progress = progress,
        .prompter = prompter,
        .log = log,
        .stop = &signals.signal(),
    });
    return OutcomeStatus(outcome);
  });
}

}  // namespace fendrill::cli
