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

}  // namespace fendrill::cli
