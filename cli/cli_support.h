// The engine's three interfaces on a terminal, shared by every command.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "file_service.h"
#include "interfaces.h"

namespace fendrill::cli {

enum ExitStatus : int {
  kExitOk = 0,
  kExitRefused = 1,
  kExitUsage = 2,
  kExitFileError = 3,
  kExitWrongResult = 4,
};

// A one-line bar on standard error, drawn only when that is a terminal.
class TerminalProgress : public ProgressSink {
 public:
  explicit TerminalProgress(bool enabled);
  void Show() override;
  void Hide() override;
  void SetText(const std::string& text) override;
  void SetRange(std::uint64_t upper) override;
  void SetPos(std::uint64_t pos) override;
  void Repaint() override;

 private:
  bool enabled_;
  bool shown_ = false;
  std::string text_;
  std::uint64_t upper_ = 0;
  std::uint64_t pos_ = 0;
  std::size_t lastWidth_ = 0;
};

// Notify on standard error, Inform on standard output; questions on a
// terminal, or the fixed answer given with --yes or for no terminal.
class TerminalPrompter : public Prompter {
 public:
  explicit TerminalPrompter(bool assumeYes = false) : assumeYes_(assumeYes) {}
  void Notify(const std::string& text) override;
  void Inform(const std::string& text, const std::string& caption) override;
  bool AskOkCancel(const std::string& text, const std::string& caption) override;

  const std::vector<std::string>& notified() const { return notified_; }
  const std::vector<std::string>& informed() const { return informed_; }

 private:
  bool assumeYes_;
  std::vector<std::string> notified_;
  std::vector<std::string> informed_;
};

// The record as one line on standard output: time, tab, description.
class StdoutLog : public OperationLog {
 public:
  void Append(const std::string& timeText, const std::string& description) override;
};

// What a command was given: its flags, options with a value, and operands.
struct CommandLine {
  std::set<std::string> flags;
  std::map<std::string, std::string> values;
  std::vector<std::string> operands;
  bool Has(const std::string& flag) const { return flags.count(flag) != 0; }
  std::optional<std::string> Value(const std::string& option) const;
};

struct CommandSyntax {
  std::vector<std::string> flags = {};         // e.g. "--quiet"
  std::vector<std::string> valueOptions = {};  // e.g. "-o", followed by its value
  std::size_t operands = 0;                    // exactly this many
  std::string_view usage = {};
};

// Reads the arguments after the command's name. Nothing when the command is
// to end at once with `status`: its help was printed (0) or the arguments
// are wrong (2, with the usage on standard error). "--" ends the options.
std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& args,
                                            const CommandSyntax& syntax, int& status);

// Prints the file layer's error on standard error.
void ReportFileError(const FileError& e);

// The exit status of an operation that ran: 1 refused, 4 finished with a
// result that does not add up, 0 otherwise.
inline int OutcomeStatus(OperationOutcome outcome, bool bytesAddUp) {
  if (outcome == OperationOutcome::Refused) return kExitRefused;
  return bytesAddUp ? kExitOk : kExitWrongResult;
}

// Runs a command's work, which returns its exit status. The file layer's
// error clears the progress line, is printed, and gives status 3.
template <typename Work>
int RunReportingFileErrors(ProgressSink& progress, Work&& work) {
  try {
    return work();
  } catch (const FileError& e) {
    progress.Hide();
    ReportFileError(e);
    return kExitFileError;
  }
}
void ReportUsageError(const std::string& message, std::string_view usage);

}  // namespace fendrill::cli
