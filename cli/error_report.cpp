#include "error_report.h"

#include <langinfo.h>

#include "charset.h"
#include "cli_texts.h"
#include "engine_texts.h"
#include "terminal_text.h"
#include "utf8.h"

namespace fendrill::cli {

namespace {

// The C library words a reason in the user's character set (GB18030 bytes
// under zh_CN.GB18030); every line is UTF-8 until ForTerminal, and bytes that
// are not would be shown as escapes.
std::string ReasonInUtf8(const std::string& reason) {
  if (utf8::IsValid(reason)) return reason;
  if (auto text = Convert(reason, "UTF-8", ::nl_langinfo(CODESET))) return *text;
  return reason;
}

}  // namespace

void ReportError(const std::string& what) {
  PrintErr(std::string(texts::kCliProgramName) + ": " + EscapeForTerminal(what) + "\n");
}

void ReportFileError(const FileError& e) {
  PrintErr(std::string(texts::kCliProgramName) + ": " + EscapeName(e.path()) + ": " +
           EscapeForTerminal(ReasonInUtf8(e.reason())) + "\n");
}

void ReportStopped() { PrintErr(std::string(texts::kStoppedNothingLeft) + "\n"); }

void ReportUsageError(const std::string& message) {
  ReportError(message);
  PrintErr(std::string(texts::kCliSeeHelp) + "\n");
}

}  // namespace fendrill::cli
