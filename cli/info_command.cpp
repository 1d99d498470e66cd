#include "command_line.h"
#include "error_report.h"
#include "stop_signals.h"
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
    PrintOut(std::string(label) + '\t' + EscapeName(value) + '\n');
  }
};

}  // namespace

int RunInfo(int argc, char** argv) {
  int status = kExitOk;
  auto line = ParseCommandLine(argc, argv, kInfoSyntax, status);
  if (!line) return status;

  NativeFileService files;
  DiscoveryReporter reporter;
  PrintingSink sink;
  const StopOnSignals signals;
  try {
    auto info = DiscoverPieceSet(
        {.files = files, .chosenPath = line->operands[0], .reporter = reporter, .sink = sink});
    // It reads and writes nothing: a stop ends it as it ends the others.
    if (signals.signal().Requested()) {
      ReportStopped();
      return 128 + signals.signalNumber();
    }
    if (info) {
      for (const auto& name : info->recoveryFiles) PrintOut(std::string(texts::kCliInfoRecovery) + '\t' + EscapeName(name) + '\n');
    }
    if (info && info->problem) ReportError(Words(*info->problem));
    return info ? kExitOk : kExitFileError;
  } catch (const FileError& e) {
    ReportFileError(e);
    return kExitFileError;
  }
}

}  // namespace fendrill::cli
