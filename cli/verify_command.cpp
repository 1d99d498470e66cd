#include <iostream>

#include "cli_support.h"
#include "cli_texts.h"
#include "commands.h"
#include "discovery_support.h"
#include "terminal_text.h"

namespace fendrill::cli {

int RunVerify(const std::vector<std::string>& args) {
  int status = kExitOk;
  auto line = ParseCommandLine(args, {.operands = 1, .usage = texts::kCliVerifyUsage}, status);
  if (!line) return status;

  PosixFileService files;
  DiscoveryPrompter prompter;
  TerminalDiscoverySink sink;
  TerminalProgress progress(false);
  const StopOnSignals signals;
  return RunReportingFileErrors(progress, &signals, [&]() -> int {
    auto info = DiscoverPieceSet(
        {.files = files, .chosenPath = line->operands[0], .prompter = prompter, .sink = sink});
    if (!info) return kExitFileError;
    const VerifyOutcome v = VerifyPieceSet(files, *info, &signals.signal());
    if (!v.finished) {
      std::cerr << EscapeForTerminal(v.message) << std::endl;
      return kExitRefused;
    }
    if (v.firstBad != 0) {
      std::cerr << EscapeForTerminal(v.message) << std::endl;
      return kExitWrongResult;
    }
    std::cout << v.message << std::endl;
    return kExitOk;
  });
}

}  // namespace fendrill::cli
