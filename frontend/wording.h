// The engine's reports in words, for both front ends: every sentence comes
// from res/; a front end only chooses how to show it.
#pragma once

#include <string>

#include "talk_back.h"

namespace fendrill {

// The report as one text, in the user's language.
std::string Words(const Report& report);
std::string Words(const Question& question);
// The caption a box showing them carries.
std::string Caption();

// A front end that shows finished texts: a notice (OK only, exclamation
// icon), an ending (OK only, information icon) and an OK/Cancel question.
// Texts are UTF-8.
class Prompter {
 public:
  virtual ~Prompter() = default;
  virtual void Notify(const std::string& text) = 0;
  virtual void Inform(const std::string& text, const std::string& caption) = 0;
  // True when OK was chosen.
  virtual bool AskOkCancel(const std::string& text, const std::string& caption) = 0;
};

// The engine's reporter on a prompter: each report worded, then shown.
class ReporterFor : public Reporter {
 public:
  explicit ReporterFor(Prompter& prompter) : prompter_(prompter) {}
  void Tell(const Report& report) override { prompter_.Notify(Words(report)); }
  void Conclude(const Report& report) override { prompter_.Inform(Words(report), Caption()); }
  bool Ask(const Question& question) override { return prompter_.AskOkCancel(Words(question), Caption()); }

 private:
  Prompter& prompter_;
};

}  // namespace fendrill
