#include <algorithm>
#include <cctype>
#include <charconv>
#include <iostream>
#include <optional>

#include "cli_support.h"
#include "cli_texts.h"
#include "commands.h"
#include "paths.h"
#include "split.h"

namespace fendrill::cli {

namespace {

struct ParsedSize {
  std::uint32_t value;  // as the size field reads it: past the largest, 0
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
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + digits, value);
  if (error == std::errc::result_out_of_range || value > kLargestSizeValue) value = 0;
  (void)end;
  return ParsedSize{static_cast<std::uint32_t>(value), u};
}

}  // namespace

int RunSplit(const std::vector<std::string>& args) {
  int status = kExitOk;
  auto line = ParseCommandLine(
      args, {.flags = {"--batch", "--no-checksum", "--quiet"}, .operands = 2, .usage = texts::kCliSplitUsage}, status);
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
  Opened source = files.OpenReadExclusive(path);
  if (!source) {
    // The source could not be had at all (missing, a folder, in use).
    ReportFileError(source.error());
    return kExitFileError;
  }
  TerminalProgress progress(!quiet);
  TerminalPrompter prompter(false, &progress);
  StdoutLog log;
  const StopOnSignals signals;
  return RunReportingFileErrors(progress, &signals, [&]() -> int {
    return OutcomeStatus(SplitFile({
        .files = files,
        .source = *source,
        .sourceName = BaseName(path),
        .sizeValue = size->value,
        .unit = size->unit,
        .createBatch = batch,
        .writeManifest = !line->Has("--no-checksum"),
        .progress = progress,
        .prompter = prompter,
        .log = log,
        .stop = &signals.signal(),
    }));
  });
}

}  // namespace fendrill::cli
