#include <iostream>

#include "cli_support.h"
#include "cli_texts.h"
#include "commands.h"
#include "discovery_support.h"
#include "terminal_text.h"

namespace fendrill::cli {

namespace {

// Each result on its own line as soon as discovery knows it, so what was
// found before a failure is still printed.
class PrintingSink : public TerminalDiscoverySink {
 public:
  void ShowPath(const std::string& fullPath) override { Line(texts::kCliInfoFirstPiece, fullPath); }
  void ShowCount(std::uint64_t count) override { Line(texts::kCliInfoCount, std::to_string(count)); }
  void ShowTotal(std::uint64_t total) override { Line(texts::kCliInfoTotal, std::to_string(total)); }
  void ShowProposedName(const std::string& name) override { Line(texts::kCliInfoName, name); }

 private:
  static void Line(std::string_view label, const std::string& value) {
    std::cout << label << '\t' << EscapeForTerminal(value) << std::endl;
  }
};

}  // namespace

int RunInfo(const std::vector<std::string>& args) {
  int status = kExitOk;
  auto line = ParseCommandLine(args, {.operands = 1, .usage = texts::kCliInfoUsage}, status);
  if (!line) return status;

  PosixFileService files;
  DiscoveryPrompter prompter;
  PrintingSink sink;
  try {
    auto info = DiscoverPieceSet(
        {.files = files, .chosenPath = line->operands[0], .prompter = prompter, .sink = sink});
    if (info && info->problem) std::cerr << EscapeForTerminal(*info->problem) << std::endl;
    return info ? kExitOk : kExitFileError;
  } catch (const FileError& e) {
    ReportFileError(e);
    return kExitFileError;
  }
}

}  // namespace fendrill::cli
