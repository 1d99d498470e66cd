// Exit statuses and the error lines on standard error.
#pragma once

#include <string>

#include "file_service.h"
#include "interfaces.h"
#include "progress_bar.h"
#include "stop.h"
#include "stop_signals.h"

namespace fendrill::cli {

enum ExitStatus : int {
  kExitOk = 0,
  kExitRefused = 1,
  kExitUsage = 2,
  kExitFileError = 3,
  kExitWrongResult = 4,
};

// "fendrill-cli: <what>" on standard error.
void ReportError(const std::string& what);

// Prints the file layer's error on standard error.
void ReportFileError(const FileError& e);
// Prints that the operation stopped and left nothing.
void ReportStopped();
// The problem in one line, then the hint to the help; status 2 follows.
void ReportUsageError(const std::string& message);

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

}  // namespace fendrill::cli
