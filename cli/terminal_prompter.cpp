/*
 * Prints the engine's messages and asks its questions; Notify, Inform and AskOkCancel each erase
 * the bar first, so their text starts on a clean line.
 */
#include "terminal_prompter.h"

#include "error_report.h"
#include "terminal.h"
#include "terminal_text.h"

namespace fendrill::cli {

void TerminalPrompter::Notify(const std::string& text) {
  ClearBar();
  ReportError(text);
}

void TerminalPrompter::Inform(const std::string& text, const std::string&) {
  ClearBar();
  if (holdOutcome_) {
    // Kept unescaped, as TellHeldOutcomeOnFailure escapes it when printing; a later outcome
    // replaces an earlier one.
    held_ = text;
    return;
  }
  const std::string line = EscapeForTerminal(text) + "\n";
  if (informOnStderr_) PrintErr(line);
  else PrintOut(line);
}

bool TerminalPrompter::AskOkCancel(const std::string& text, const std::string&) {
  ClearBar();
  if (assumeYes_) return true;
  if (!IsTerminal(0)) {
    PrintErr(EscapeForTerminal(text) + " [y/N] n\n");
    return false;
  }
  PrintErr(EscapeForTerminal(text) + " [y/N] ");
  // A stop while it waits counts as no.
  const std::optional<std::string> answer = ReadAnswerLine();
  if (!answer) {
    // No Enter was echoed, so the line of the question is ended here.
    PrintErr("\n");
    return false;
  }
  return IsYes(*answer);
}

int TellHeldOutcomeOnFailure(const TerminalPrompter& prompter, int status) {
  if (status != kExitOk && !prompter.HeldOutcome().empty()) PrintErr(EscapeForTerminal(prompter.HeldOutcome()) + "\n");
  return status;
}

}  // namespace fendrill::cli
