// What the terminal's commands need around discovery.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "command_line.h"
#include "error_report.h"
#include "progress_bar.h"
#include "stop_signals.h"
#include "terminal_prompter.h"
#include "commands.h"
#include "merge.h"
#include "native_file_service.h"
#include "verify.h"

namespace fendrill::cli {

// Keeps the chosen piece for the merge.
class TerminalDiscoverySink : public DiscoverySink {
 public:
  void TakeFirstPiece(std::unique_ptr<OpenFile> piece) override { firstPiece = std::move(piece); }
  void ShowPath(const std::string&) override {}
  void ShowCount(std::uint64_t) override {}
  void ShowTotal(std::uint64_t) override {}
  void ShowProposedName(const std::string&) override {}

  std::unique_ptr<OpenFile> firstPiece;
};

// Discovery's one report is the failed open, printed as the file layer's
// error: the path and the reason, as every command does.
class DiscoveryReporter : public ReporterFor {
 public:
  DiscoveryReporter() : ReporterFor(prompter_) {}
  void Tell(const Report& report) override {
    if (report.error) ReportFileError(*report.error);
    else ReporterFor::Tell(report);
  }

 private:
  TerminalPrompter prompter_;
};

// What a command that works on a whole set is given: the set its one operand
// names, with the chosen piece held in `sink`, and the terminal's talk-back.
struct DiscoveredSet {
  NativeFileService& files;
  const PieceSetInfo& info;
  TerminalDiscoverySink& sink;
  Reporter& reporter;
  const StopSignal& stop;
};

// Parses the command line, finds the set and runs `work` on it, ending as
// every command does on a file error or a stop. With `farewell`, a stop
// signal ends the program at once after it (for commands that write nothing).
template <typename Work>
int RunOnDiscoveredSet(int argc, char** argv, const CommandSyntax& syntax, const std::optional<std::string>& farewell,
                       Work&& work) {
  int status = kExitOk;
  auto line = ParseCommandLine(argc, argv, syntax, status);
  if (!line) return status;

  NativeFileService files;
  DiscoveryReporter discoveryReporter;
  TerminalDiscoverySink sink;
  TerminalProgress progress(false);
  TerminalPrompter prompter(false, &progress);
  ReporterFor reporter(prompter);
  const StopOnSignals signals;
  if (farewell) EndAtOnceOnStop(*farewell);
  return RunReportingFileErrors(progress, &signals, [&]() -> int {
    auto info = DiscoverPieceSet(
        {.files = files, .chosenPath = line->operands[0], .reporter = discoveryReporter, .sink = sink});
    if (!info) return kExitFileError;
    return work(DiscoveredSet{files, *info, sink, reporter, signals.signal()});
  });
}

}  // namespace fendrill::cli
