// The engine's prompter on a terminal.
#pragma once

#include <string>

#include "interfaces.h"
#include "wording.h"
#include "progress_bar.h"

namespace fendrill::cli {

// Notify on standard error, Inform on standard output; questions on a
// terminal, or the fixed answer given with --yes or for no terminal. The bar,
// when given, is erased before anything is printed.
class TerminalPrompter : public Prompter {
 public:
  explicit TerminalPrompter(bool assumeYes = false, TerminalProgress* bar = nullptr)
      : assumeYes_(assumeYes), bar_(bar) {}
  // The outcome goes to standard error: standard output carries data.
  void InformOnStandardError() { informOnStderr_ = true; }
  // --quiet: the outcome is kept instead of printed; the command tells it
  // on standard error only when the operation did not succeed.
  void HoldOutcome() { holdOutcome_ = true; }
  // The outcome kept under HoldOutcome; empty when none was told.
  const std::string& HeldOutcome() const { return held_; }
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
  bool holdOutcome_ = false;
  std::string held_;
};

// Under --quiet, prints what `prompter` held back when `status` is not
// success, and returns the status.
int TellHeldOutcomeOnFailure(const TerminalPrompter& prompter, int status);

}  // namespace fendrill::cli
