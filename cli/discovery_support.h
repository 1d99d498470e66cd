// What the terminal's commands need around discovery.
#pragma once

#include <memory>

#include "error_report.h"
#include "terminal_prompter.h"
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

}  // namespace fendrill::cli
