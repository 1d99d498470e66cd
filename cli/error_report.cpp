/*
 * Formats error lines for PrintErr; the variable parts are escaped on their own, before the fixed
 * text and the newline are added.
 */
#include "error_report.h"

#include "cli_texts.h"
#include "engine_texts.h"
#include "terminal.h"
#include "terminal_text.h"
#include "utf8.h"

namespace fendrill::cli {

void ReportError(const std::string& what) {
  PrintErr(std::string(texts::kCliProgramName) + ": " + EscapeForTerminal(what) + "\n");
}

void ReportFileError(const FileError& e) {
  // The reason is made UTF-8 first, then escaped.
  PrintErr(std::string(texts::kCliProgramName) + ": " + EscapeName(e.path()) + ": " +
           EscapeForTerminal(SystemTextInUtf8(e.reason())) + "\n");
}

void ReportStopped() { PrintErr(std::string(texts::kStoppedNothingLeft) + "\n"); }

// Sets no status: that is the caller's part.
void ReportUsageError(const std::string& message) {
  ReportError(message);
  PrintErr(std::string(texts::kCliSeeHelp) + "\n");
}

}  // namespace fendrill::cli
