// The engine's three interfaces on a terminal, shared by every command.
#pragma once

#include <cstdint>
#include <string>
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

// Prints the file layer's error on standard error.
void ReportFileError(const FileError& e);
void ReportUsageError(const std::string& message, std::string_view usage);

}  // namespace fendrill::cli
