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
  bool batch = false;
  bool quiet = false;
  std::vector<std::string> operands;
  bool optionsDone = false;
  for (const auto& a : args) {
    if (!optionsDone && a == "--") { optionsDone = true; continue; }
    if (!optionsDone && (a == "--help" || a == "-h")) {
      std::cout << texts::kCliSplitUsage;
      return kExitOk;
    }
    if (!optionsDone && a == "--batch") { batch = true; continue; }
    if (!optionsDone && a == "--quiet") { quiet = true; continue; }
    if (!optionsDone && a.size() > 1 && a[0] == '-') {
      ReportUsageError(std::string(texts::kCliUnknownOption) + a, texts::kCliSplitUsage);
      return kExitUsage;
    }
    operands.push_back(a);
  }
  if (operands.size() < 2) {
    ReportUsageError(std::string(texts::kCliMissingArguments), texts::kCliSplitUsage);
    return kExitUsage;
  }
  if (operands.size() > 2) {
    ReportUsageError(std::string(texts::kCliTooManyArguments), texts::kCliSplitUsage);
    return kExitUsage;
  }
  auto size = ParseSize(operands[1]);
  if (!size) {
    ReportUsageError(std::string(texts::kCliBadSize) + operands[1], texts::kCliSplitUsage);
    return kExitUsage;
  }

  PosixFileService files;
  const std::string& path = operands[0];
  std::unique_ptr<OpenFile> source = files.OpenReadExclusive(path);
  if (!source) {
    int e = errno;
    // The source could not be had at all (missing, a folder, in use):
    // the file layer's error, naming the path and the reason.
    ReportFileError(FileError(path, e, ErrnoReason(e == 0 ? EWOULDBLOCK : e)));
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
  try {
    SplitSummary summary;
    if (SplitFile(request, &summary) == OperationOutcome::Refused) return kExitRefused;
    return summary.bytesAddUp ? kExitOk : kExitWrongResult;
  } catch (const FileError& e) {
    progress.Hide();
    ReportFileError(e);
    return kExitFileError;
  }
}

}  // namespace fendrill::cli
