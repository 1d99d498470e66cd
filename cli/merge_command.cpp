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
  bool yes = false;
  bool quiet = false;
  std::optional<std::string> outputName;
  std::vector<std::string> operands;
  bool optionsDone = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!optionsDone && a == "--") { optionsDone = true; continue; }
    if (!optionsDone && (a == "--help" || a == "-h")) {
      std::cout << texts::kCliMergeUsage;
      return kExitOk;
    }
    if (!optionsDone && a == "--yes") { yes = true; continue; }
    if (!optionsDone && a == "--quiet") { quiet = true; continue; }
    if (!optionsDone && a == "-o") {
      if (i + 1 >= args.size()) {
        ReportUsageError(std::string(texts::kCliMissingValue) + a, texts::kCliMergeUsage);
        return kExitUsage;
      }
      outputName = args[++i];
      continue;
    }
    if (!optionsDone && a.size() > 1 && a[0] == '-') {
      ReportUsageError(std::string(texts::kCliUnknownOption) + a, texts::kCliMergeUsage);
      return kExitUsage;
    }
    operands.push_back(a);
  }
  if (operands.empty()) {
    ReportUsageError(std::string(texts::kCliMissingArguments), texts::kCliMergeUsage);
    return kExitUsage;
  }
  if (operands.size() > 1) {
    ReportUsageError(std::string(texts::kCliTooManyArguments), texts::kCliMergeUsage);
    return kExitUsage;
  }

  PosixFileService files;
  TerminalProgress progress(!quiet);
  TerminalPrompter prompter(yes);
  StdoutLog log;
  SilentSink sink;
  std::unique_ptr<OpenFile> firstPiece;
  try {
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
    if (MergePieces(request, &summary) == OperationOutcome::Refused) return kExitRefused;
    return summary.bytesAddUp ? kExitOk : kExitWrongResult;
  } catch (const FileError& e) {
    progress.Hide();
    ReportFileError(e);
    return kExitFileError;
  }
}

}  // namespace fendrill::cli
