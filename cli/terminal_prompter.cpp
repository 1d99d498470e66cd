#include "terminal_prompter.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "error_report.h"
#include "stop_signals.h"
#include "terminal_text.h"

namespace fendrill::cli {

void TerminalPrompter::Notify(const std::string& text) {
  ClearBar();
  ReportError(text);
}

void TerminalPrompter::Inform(const std::string& text, const std::string&) {
  ClearBar();
  if (holdOutcome_) {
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
  if (!::isatty(STDIN_FILENO)) {
    PrintErr(EscapeForTerminal(text) + " [y/N] n\n");
    return false;
  }
  PrintErr(EscapeForTerminal(text) + " [y/N] ");
  // Read the descriptor itself: a stop signal ends the wait, and the
  // question then counts as answered with no.
  std::string answer;
  for (;;) {
    char c = 0;
    const bool ready = WaitForDescriptor(STDIN_FILENO, POLLIN);
    const ssize_t n = ready ? ::read(STDIN_FILENO, &c, 1) : -1;
    if (!ready || (n < 0 && errno == EINTR)) {
      PrintErr("\n");
      return false;
    }
    if (n <= 0 || c == '\n') break;
    answer += c;
  }
  // The locale's own yes: 是 as well as y in zh_CN.
  return ::rpmatch(answer.c_str()) == 1;
}

int TellHeldOutcomeOnFailure(const TerminalPrompter& prompter, int status) {
  if (status != kExitOk && !prompter.HeldOutcome().empty()) PrintErr(EscapeForTerminal(prompter.HeldOutcome()) + "\n");
  return status;
}

}  // namespace fendrill::cli
