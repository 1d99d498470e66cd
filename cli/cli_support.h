// The engine's three interfaces on a terminal, shared by every command.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "file_service.h"
#include "interfaces.h"
#include "stop.h"

namespace fendrill::cli {

enum ExitStatus : int {
  kExitOk = 0,
  kExitRefused = 1,
  kExitUsage = 2,
  kExitFileError = 3,
  kExitWrongResult = 4,
};

// A one-line bar on standard error, drawn only when that is a terminal:
// what is being done, bytes done of the total, the percentage, the rate and
// the time left, cut to the terminal's width. Redrawn at most ten times a
// second; Clear() erases it so that the next line starts on a clean line.
class TerminalProgress : public ProgressSink {
 public:
  explicit TerminalProgress(bool enabled);
  void Show() override;
  void Hide() override;
  void SetText(const std::string& text) override;
  void SetRange(std::uint64_t) override {}
  void SetPos(std::uint64_t) override {}
  void Repaint() override;
  void SetBytes(std::uint64_t done, std::uint64_t total) override;
  // Erases the bar, if drawn; the next redraw draws it again.
  void Clear();

  // The bar's line for a terminal `columns` wide; what Repaint draws.
  static std::string Line(const std::string& text, std::uint64_t done, std::uint64_t total,
                          double seconds, std::size_t columns);

 private:
  void Draw(bool force);

  bool enabled_;
  bool shown_ = false;
  bool drawn_ = false;
  std::string text_;
  std::uint64_t done_ = 0;
  std::uint64_t total_ = 0;
  std::chrono::steady_clock::time_point started_{};
  std::chrono::steady_clock::time_point lastDraw_{};
};

// The columns a UTF-8 text takes on a terminal: East Asian wide characters
// take two.
std::size_t DisplayWidth(std::string_view utf8);

// Notify on standard error, Inform on standard output; questions on a
// terminal, or the fixed answer given with --yes or for no terminal. The bar,
// when given, is erased before anything is printed.
class TerminalPrompter : public Prompter {
 public:
  explicit TerminalPrompter(bool assumeYes = false, TerminalProgress* bar = nullptr)
      : assumeYes_(assumeYes), bar_(bar) {}
  // The outcome goes to standard error: standard output carries data.
  void InformOnStandardError() { informOnStderr_ = true; }
  void Notify(const std::string& text) override;
  void Inform(const std::string& text, const std::string& caption) override;
  bool AskOkCancel(const std::string& text, const std::string& caption) override;

 private:
  void ClearBar() {
    if (bar_) bar_->Clear();
  }
  bool assumeYes_;
  TerminalProgress* bar_;
  bool informOnStderr_ = false;
};

// SIGINT, SIGTERM and SIGHUP request a stop of the running operation while
// this lives. A signal ignored when the program started stays ignored. The
// handlers do not restart system calls, so a question waiting for an answer
// returns at once.
class StopOnSignals {
 public:
  StopOnSignals();
  ~StopOnSignals();
  StopOnSignals(const StopOnSignals&) = delete;
  StopOnSignals& operator=(const StopOnSignals&) = delete;
  const StopSignal& signal() const;
  // The signal that asked for the stop; 0 when none did.
  int signalNumber() const;
};

// Waits until `fd` is ready for `events` (POLLIN, POLLOUT), or until a stop
// signal has come while a StopOnSignals lives, even one that came just
// before the call. False for the signal. A descriptor in error counts as
// ready: the call that follows says what went wrong.
bool WaitForDescriptor(int fd, short events);

// The record as one line on standard output: time, tab, description.
class StdoutLog : public OperationLog {
 public:
  void Append(const std::string& timeText, const std::string& description) override;
  // The record goes to standard error: standard output carries data.
  void OnStandardError() { onStderr_ = true; }

 private:
  bool onStderr_ = false;
};

// What a command was given: its flags, options with a value, and operands.
// Options are named by their long name ("--output").
struct CommandLine {
  std::set<std::string> flags;
  std::map<std::string, std::string> values;
  std::vector<std::string> operands;
  bool Has(const std::string& flag) const { return flags.count(flag) != 0; }
  std::optional<std::string> Value(const std::string& option) const;
};

struct OptionDef {
  const char* longName;  // without the dashes
  char shortName;        // 0: none
  bool takesValue;
};

struct CommandSyntax {
  std::vector<OptionDef> options = {};  // --help is every command's
  std::size_t operands = 0;              // exactly this many
  std::string_view usage = {};
};

// The options of each command. verify's entry in the command table, and its
// own usage text, come with its command.
extern const CommandSyntax kSplitSyntax;
extern const CommandSyntax kInfoSyntax;
extern const CommandSyntax kMergeSyntax;
extern const CommandSyntax kVerifySyntax;

// Reads a command's arguments with getopt_long: argv[0] is the command's
// name. Nothing when the command is to end at once with `status`: its help
// was printed (0) or the arguments are wrong (2, one line naming the problem
// and the hint on standard error). "--" ends the options.
std::optional<CommandLine> ParseCommandLine(int argc, char** argv, const CommandSyntax& syntax,
                                            int& status);

// The user's locale for messages, answers and the terminal's character set.
// Called once, first thing.
void SetUpLocale();
// A UTF-8 text in the terminal's character set. Bytes that are not UTF-8
// (a name typed in a GB18030 terminal) are passed as they are.
std::string ForTerminal(std::string_view utf8);
// Prints on standard output / standard error in the terminal's character set.
void PrintOut(std::string_view utf8);
void PrintErr(std::string_view utf8);
// Flushes and closes standard output; a write that failed on it (a full
// disk, a closed pipe) is reported and turns `status` into 3.
int FinishStandardOutput(int status);

// "fendrill-cli: <what>" on standard error.
void ReportError(const std::string& what);

// Prints the file layer's error on standard error.
void ReportFileError(const FileError& e);
// Prints that the operation stopped and left nothing.
void ReportStopped();

// The exit status of an operation that ran: 1 refused, 4 finished with a
// result that does not add up, 0 otherwise.
inline int OutcomeStatus(const OperationOutcome& outcome) {
  if (outcome == OperationOutcome::Refused) return kExitRefused;
  return outcome.bytesAddUp ? kExitOk : kExitWrongResult;
}

// Runs a command's work, which returns its exit status. The file layer's
// error clears the progress line, is printed, and gives status 3; a stop
// by a signal says nothing was left and gives 128 + the signal's number.
template <typename Work>
int RunReportingFileErrors(TerminalProgress& progress, const StopOnSignals* signals, Work&& work) {
  try {
    return work();
  } catch (const FileError& e) {
    progress.Hide();
    ReportFileError(e);
    return kExitFileError;
  } catch (const OperationStopped&) {
    progress.Hide();
    ReportStopped();
    return 128 + (signals ? signals->signalNumber() : 0);
  }
}
// The problem in one line, then the hint to the help; status 2 follows.
void ReportUsageError(const std::string& message);

}  // namespace fendrill::cli
