// What the terminal's commands need around discovery.
#pragma once

#include <memory>

#include "error_report.h"
#include "terminal_prompter.h"
#include "merge.h"
#include "posix/posix_file_service.h"
#include "verify.h"

namespace fendrill::cli {

// Keeps the chosen piece for the merge and prints a failed open as the file
// layer's error: the path and the reason, as every command does.
class TerminalDiscoverySink : public DiscoverySink {
 public:
  void TakeFirstPiece(std::unique_ptr<OpenFile> piece) override { firstPiece = std::move(piece); }
  void ShowPath(const std::string&) override {}
  void ShowCount(std::uint64_t) override {}
  void ShowTotal(std::uint64_t) override {}
  void ShowProposedName(const std::string&) override {}
  void OpenFailed(const FileError& why) override { ReportFileError(why); }

  std::unique_ptr<OpenFile> firstPiece;
};

// Discovery's one notice is the failed open, which the sink already printed
// in full; every other notice goes to the terminal.
class DiscoveryPrompter : public TerminalPrompter {
 public:
  void Notify(const std::string&) override {}
};

}  // namespace fendrill::cli
