#include <algorithm>
#include <cctype>
#include <cerrno>
#include <iostream>
#include <optional>

#include "cli_support.h"
#include "cli_texts.h"
#include "commands.h"
#include "split.h"

namespace fendrill::cli {

namespace {

struct ParsedSize {
  std::string number;
  int unit;
};

// "700MB", "64kb", "1000B", "12" (KB).
std::optional<ParsedSize> ParseSize(const std::string& text) {
  std::size_t digits = 0;
  while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
  if (digits == 0) return std::nullopt;
  std::string unit = text.substr(digits);
  std::transform(unit.begin(), unit.end(), unit.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  int u;
  if (unit.empty() || unit == "KB" || unit == "K") u = kUnitKB;
  else if (unit == "MB" || unit == "M") u = kUnitMB;
  else if (unit == "B" || unit == "BYTE") u = kUnitByte;
  else return std::nullopt;
  return ParsedSize{text.substr(0, digits), u};
}

}  // namespace

int RunSplit(const std::vector<std::string>& args) {
  int status = kExitOk;
  auto line = ParseCommandLine(
      args, {.flags = {"--batch", "--quiet"}, .operands = 2, .usage = texts::kCliSplitUsage}, status);
  if (!line) return status;
  const bool batch = line->Has("--batch");
  const bool quiet = line->Has("--quiet");
  const std::vector<std::string>& operands = line->operands;
  auto size = ParseSize(operands[1]);
  if (!size) {
    ReportUsageError(std::string(texts::kCliBadSize) + operands[1], texts::kCliSplitUsage);
    return kExitUsage;
  }

  PosixFileService files;
  const std::string& path = operands[0];
  std::unique_ptr<OpenFile> source = files.OpenReadExclusive(path);
  if (!source) {
    // The source could not be had at all (missing, a folder, in use):
    // the file layer's error, naming the path and the reason.
    const int e = errno;
    ReportFileError(FileError(path, e, ErrnoReason(e)));
    return kExitFileError;
  }
  TerminalProgress progress(!quiet);
  TerminalPrompter prompter;
  StdoutLog log;
  SplitRequest request{
      .files = files,
      .source = source,
      .sourceName = BaseName(path),
      .sizeValue = ReadPieceSizeField(size->number),
      .unit = size->unit,
      .createBatch = batch,
      .showProgress = !quiet,
      .progress = progress,
      .prompter = prompter,
      .log = log,
  };
  return RunReportingFileErrors(progress, [&]() -> int {
    SplitSummary summary;
    const OperationOutcome outcome = SplitFile(request, &summary);
    return OutcomeStatus(outcome, summary.bytesAddUp);
  });
}

}  // namespace fendrill::cli
