// fendrill-cli: the piece engine driven from a terminal.
#include <iostream>
#include <string>
#include <vector>

#include "cli_support.h"
#include "cli_texts.h"
#include "commands.h"

int main(int argc, char** argv) {
  using namespace fendrill;
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    cli::ReportUsageError(std::string(texts::kCliMissingArguments), texts::kCliUsage);
    return cli::kExitUsage;
  }
  const std::string command = args.front();
  args.erase(args.begin());
  if (command == "--help" || command == "-h" || command == "help") {
    std::cout << texts::kCliUsage;
    return cli::kExitOk;
  }
  if (command == "split") return cli::RunSplit(args);
  if (command == "info") return cli::RunInfo(args);
  if (command == "merge") return cli::RunMerge(args);
  if (command == "verify") return cli::RunVerify(args);
  cli::ReportUsageError(std::string(texts::kCliUnknownCommand) + command, texts::kCliUsage);
  return cli::kExitUsage;
}
