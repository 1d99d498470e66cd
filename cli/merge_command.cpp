#include <iostream>
#include <optional>

#include "cli_support.h"
#include "cli_texts.h"
#include "commands.h"
#include "merge.h"

namespace fendrill::cli {

namespace {

// The terminal shows no discovery fields; the merge needs only the result.
class SilentSink : public DiscoverySink {
 public:
  void ShowPath(const std::string&) override {}
  void ShowCount(std::uint64_t) override {}
  void ShowTotal(std::uint64_t) override {}
  void ShowProposedName(const std::string&) override {}
};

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
  const std::vector<std::string>& operands = line->operands;

  PosixFileService files;
  TerminalProgress progress(!quiet);
  TerminalPrompter prompter(yes);
  StdoutLog log;
  SilentSink sink;
  std::unique_ptr<OpenFile> firstPiece;
  return RunReportingFileErrors(progress, [&]() -> int {
    auto info = DiscoverPieceSet({.files = files,
                                  .chosenPath = operands[0],
                                  .firstPiece = firstPiece,
                                  .prompter = prompter,
                                  .sink = sink});
    if (!info) return kExitFileError;
    MergeRequest request{
        .files = files,
        .outputName = outputName ? *outputName : info->proposedName.value_or(info->pieceTitle),
        .firstPiece = firstPiece,
        .firstPiecePath = info->chosenPath,
        .pieceTitle = info->pieceTitle,
        .folder = info->folder,
        .count = info->count,
        .showProgress = !quiet,
        .progress = progress,
        .prompter = prompter,
        .log = log,
    };
    MergeSummary summary;
    const OperationOutcome outcome = MergePieces(request, &summary);
    return OutcomeStatus(outcome, summary.bytesAddUp);
  });
}

}  // namespace fendrill::cli
