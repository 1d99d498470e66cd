// The engine's operation log on a terminal.
#pragma once

#include <string>

#include "interfaces.h"

namespace fendrill::cli {

// The record as one line on standard output: time, tab, description.
class StdoutLog : public OperationLog {
 public:
  void Append(const std::string& timeText, const std::string& description) override;
  // The record goes to standard error: standard output carries data.
  void OnStandardError() { onStderr_ = true; }
  // --quiet: the record is not printed.
  void Silence() { silent_ = true; }

 private:
  bool onStderr_ = false;
  bool silent_ = false;
};

}  // namespace fendrill::cli
