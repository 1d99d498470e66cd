/*
 * Checks the split command's arguments, opens the source and hands both to SplitFile along with
 * the terminal's progress, prompter and log. Usage errors are settled first, before the output
 * folder or the source is looked at, so a mistyped command touches no file. The objects SplitFile
 * works with live on RunSplit's stack and are passed by reference or pointer, so they have to
 * outlast that call. Its outcome becomes the exit status.
 */
#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <variant>

#include <unistd.h>

#include "command_line.h"
#include "error_report.h"
#include "progress_bar.h"
#include "stdout_log.h"
#include "stop_signals.h"
#include "terminal_prompter.h"
#include "cli_texts.h"
#include "commands.h"
#include "paths.h"
#include "native_file_service.h"
#include "split.h"
#include "standard_streams.h"

namespace fendrill::cli {

namespace {

struct ParsedSize {
  std::uint64_t bytes;
};
enum class SizeProblem { Unreadable, TooLarge };

// "700MB", "64kb", "4G", "1000B", "4096" (bytes, as a terminal user's other
// tools read a bare size), in bytes. The number is at most the window's size
// field's largest, in its unit; in gigabytes, what is that many megabytes.
std::variant<ParsedSize, SizeProblem> ParseSize(const std::string& text) {
  std::size_t digits = 0;
  while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
  // Only leading digits count as the number: "MB" and "-5" have none, and "1.5GB" fails later
  // because its unit reads ".5GB".
  if (digits == 0) return SizeProblem::Unreadable;
  std::string unit = text.substr(digits);
  std::transform(unit.begin(), unit.end(), unit.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  // Units are powers of 1024 with or without the "i". For "4G", value is 4, the limit is
  // kLargestSizeValue / 1024 and the result is 4 * 2^30 = 4294967296 bytes.
  std::uint64_t unitBytes;
  std::uint64_t factor = 1;
  if (unit == "KB" || unit == "K" || unit == "KIB") unitBytes = 1ull << 10;
  else if (unit == "MB" || unit == "M" || unit == "MIB") unitBytes = 1ull << 20;
  else if (unit == "GB" || unit == "G" || unit == "GIB") unitBytes = 1ull << 30, factor = 1024;
  else if (unit.empty() || unit == "B" || unit == "BYTE") unitBytes = 1;
  else return SizeProblem::Unreadable;
  std::uint64_t value = 0;
  const auto result = std::from_chars(text.data(), text.data() + digits, value);
  // The error code has to be tested too: on overflow from_chars leaves value at 0, which would
  // pass the limit.
  if (result.ec == std::errc::result_out_of_range || value > kLargestSizeValue / factor) {
    return SizeProblem::TooLarge;
  }
  return ParsedSize{value * unitBytes};
}

}  // namespace

int RunSplit(int argc, char** argv) {
  int status = kExitOk;
  auto line = ParseCommandLine(argc, argv, kSplitSyntax, status);
  // No command line means there is nothing to run; ParseCommandLine has put the exit status into
  // status.
  if (!line) return status;
  const bool batch = line->Has("--batch");
  const bool quiet = line->Has("--quiet");
  const std::optional<std::string> name = line->Value("--name");
  const std::string outputFolder = line->Value("--output-dir").value_or("");
  const std::vector<std::string>& operands = line->operands;
  const std::string& path = operands[0];
  const bool streamed = path == "-";

  const auto size = ParseSize(operands[1]);
  if (const auto* problem = std::get_if<SizeProblem>(&size)) {
    ReportUsageError(std::string(*problem == SizeProblem::TooLarge ? texts::kCliSizeTooLarge : texts::kCliBadSize) +
                     operands[1]);
    return kExitUsage;
  }
  // A stream has no path to take a name from, so --name is required for "-" and refused for a
  // file, where BaseName(path) serves.
  if (streamed && !name) {
    ReportUsageError(std::string(texts::kCliStreamNeedsName));
    return kExitUsage;
  }
  if (!streamed && name) {
    ReportUsageError(std::string(texts::kCliNameNotForFile));
    return kExitUsage;
  }
  // A title is one name: no separator of the platform's (on Windows '\' too).
  if (name && (name->empty() || std::any_of(name->begin(), name->end(), IsPathSeparator) || *name == "." ||
               *name == "..")) {
    ReportUsageError(std::string(texts::kCliBadStreamName) + *name);
    return kExitUsage;
  }
  // The problem case has returned above, so this get cannot throw.
  const ParsedSize piece = std::get<ParsedSize>(size);
  RecoveryRequest recovery;
  if (const auto amount = line->Value("--recovery")) {
    const auto parsed = ParseRecoveryAmount(*amount);
    if (!parsed) {
      ReportUsageError(std::string(texts::kCliBadRecovery) + *amount);
      return kExitUsage;
    }
    recovery = *parsed;
  }

  NativeFileService files;
  if (!outputFolder.empty() && !files.IsFolder(outputFolder)) {
    // Missing, or a file: say which, as an open would.
    ReportFileError(FileError(AbsolutePath(outputFolder), files.Exists(outputFolder) ? FileFault::NotFolder : FileFault::NotFound));
    return kExitFileError;
  }
  std::unique_ptr<OpenFile> input;
  if (streamed) {
    // Descriptor 0 may by now lead to /dev/null, which would read as an empty source instead of an
    // error.
    if (WasClosedAtStart(STDIN_FILENO)) {
      ReportFileError(ClosedStreamError(STDIN_FILENO));
      return kExitFileError;
    }
    input = StandardInput();
  } else {
    Opened source = files.OpenReadExclusive(path);
    if (!source) {
      // The source could not be had at all (missing, a folder, in use).
      ReportFileError(source.error());
      return kExitFileError;
    }
    // Ownership moves to input, so SplitFile gets its source the same way for a file and a stream.
    input = std::move(source);
  }
  TerminalProgress progress(!quiet);
  ProgressOnDisplay shown(progress);
  // Holds a pointer to progress, which is declared earlier and so destroyed later.
  TerminalPrompter prompter(false, &progress);
  ReporterFor reporter(prompter);
  StdoutLog log;
  if (quiet) {
    prompter.HoldOutcome();
    log.Silence();
  }
  const StopOnSignals signals;
  return RunReportingFileErrors(progress, &signals, [&]() -> int {
    // The status is worked out first, then decides whether a held outcome is printed. An exception
    // from SplitFile skips both steps and goes to RunReportingFileErrors.
    return TellHeldOutcomeOnFailure(prompter, OutcomeStatus(SplitFile({
        .files = files,
        .source = *input,
        .sourceName = streamed ? *name : BaseName(path),
        .streamed = streamed,
        .outputFolder = outputFolder,
        .pieceSize = piece.bytes,
        .createBatch = batch,
        .writeManifest = !line->Has("--no-checksum"),
        .recovery = recovery,
        .progress = shown,
        .reporter = reporter,
        .log = log,
        .stop = &signals.signal(),
    })));
  });
}

}  // namespace fendrill::cli
