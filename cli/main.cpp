// fendrill-cli: the piece engine driven from a terminal.
#include <getopt.h>
#include <signal.h>

#include <string>
#include <vector>

#include "command_line.h"
#include "error_report.h"
#include "standard_streams.h"
#include "stop_signals.h"
#include "terminal_text.h"
#include "cli_texts.h"
#include "commands.h"
#if defined(_WIN32)
#include "win32/wide_text.h"
#endif

#ifndef FENDRILL_VERSION
#error "fendrill-cli is built with FENDRILL_VERSION, the project's version"
#endif

namespace {

using namespace fendrill;

struct Command {
  std::string_view name;
  int (*run)(int argc, char** argv);
};

constexpr Command kCommands[] = {
    {"split", cli::RunSplit},
    {"info", cli::RunInfo},
    {"merge", cli::RunMerge},
    {"verify", cli::RunVerify},
    {"repair", cli::RunRepair},
};

int Run(int argc, char** argv) {
  // The program's own options stand before the command: '+' stops at it.
  static const option kOptions[] = {
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  opterr = 0;
  for (;;) {
    const int c = ::getopt_long(argc, argv, "+h", kOptions, nullptr);
    if (c == -1) break;
    if (c == 'h') {
      cli::PrintOut(texts::kCliUsage);
      return cli::kExitOk;
    }
    if (c == 'V') {
      cli::PrintOut(std::string(texts::kCliProgramName) + " (" + std::string(texts::kCliPackageName) + ") " +
                    FENDRILL_VERSION + "\n" + std::string(texts::kCliCopyright) + std::string(texts::kCliLicense));
      return cli::kExitOk;
    }
    const std::string typed = optopt != 0 ? std::string("-") + static_cast<char>(optopt) : argv[optind - 1];
    cli::ReportUsageError(std::string(texts::kCliUnknownOption) + typed.substr(0, typed.find('=')));
    return cli::kExitUsage;
  }
  if (optind >= argc) {
    cli::ReportUsageError(std::string(texts::kCliMissingCommand));
    return cli::kExitUsage;
  }
  const std::string command = argv[optind];
  for (const Command& c : kCommands) {
    if (command == c.name) return c.run(argc - optind, argv + optind);
  }
  cli::ReportUsageError(std::string(texts::kCliUnknownCommand) + command);
  return cli::kExitUsage;
}

}  // namespace

namespace {

int Main(int argc, char** argv) {
#ifdef SIGXFSZ
  // Past a file size limit (ulimit -f) a write fails with EFBIG, reported
  // and cleaned up like any file error, instead of the signal killing the
  // program with its temporaries left behind.
  ::signal(SIGXFSZ, SIG_IGN);
#endif
  // Before any descriptor is made, and before anything can take time: a
  // stop signal from the first instant on ends the program as a stop.
  cli::OpenClosedStandardStreams();
  const cli::StopOnSignals signals;
  cli::SetUpLocale();
  return cli::FinishStandardOutput(Run(argc, argv));
}

}  // namespace

#if defined(_WIN32)
// The arguments as the system has them, in UTF-16, made UTF-8 for the rest:
// the narrow ones would pass through the ANSI code page and lose names.
int wmain(int argc, wchar_t** wargv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(fendrill::win32::Utf8FromWide(wargv[i]));
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return Main(argc, argv.data());
}
#else
int main(int argc, char** argv) { return Main(argc, argv); }
#endif
