#include "cli_support.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string_view>

#include "cli_texts.h"
#include "engine_texts.h"

namespace fendrill::cli {

TerminalProgress::TerminalProgress(bool enabled) : enabled_(enabled && ::isatty(STDERR_FILENO)) {}

void TerminalProgress::Show() { shown_ = true; }

void TerminalProgress::Hide() {
  if (enabled_ && shown_ && lastWidth_ > 0) {
    std::fprintf(stderr, "\r%*s\r", static_cast<int>(lastWidth_), "");
    std::fflush(stderr);
  }
  shown_ = false;
  lastWidth_ = 0;
}

void TerminalProgress::SetText(const std::string& text) { text_ = text; }
void TerminalProgress::SetRange(std::uint64_t upper) { upper_ = upper; }
void TerminalProgress::SetPos(std::uint64_t pos) { pos_ = pos; }

void TerminalProgress::Repaint() {
  if (!enabled_ || !shown_) return;
  constexpr int kBar = 30;
  std::uint64_t shownPos = std::min(pos_, upper_);
  int filled = upper_ == 0 ? kBar : static_cast<int>(shownPos * kBar / upper_);
  std::string line = "\r[" + std::string(static_cast<std::size_t>(filled), '#') +
                     std::string(static_cast<std::size_t>(kBar - filled), ' ') + "] " +
                     std::to_string(pos_) + "/" + std::to_string(std::max(upper_, pos_)) + " " +
                     text_;
  std::size_t width = line.size();
  if (width < lastWidth_) line += std::string(lastWidth_ - width, ' ');
  lastWidth_ = std::max(width, lastWidth_);
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

void TerminalPrompter::Notify(const std::string& text) {
  notified_.push_back(text);
  std::cerr << text << std::endl;
}

void TerminalPrompter::Inform(const std::string& text, const std::string&) {
  informed_.push_back(text);
  std::cout << text << std::endl;
}

bool TerminalPrompter::AskOkCancel(const std::string& text, const std::string&) {
  if (assumeYes_) return true;
  if (!::isatty(STDIN_FILENO)) {
    std::cerr << text << " [y/N] n" << std::endl;
    return false;
  }
  std::cerr << text << " [y/N] " << std::flush;
  std::string answer;
  if (!std::getline(std::cin, answer)) return false;
  return answer == "y" || answer == "Y" || answer == "yes" || answer == "YES";
}

void StdoutLog::Append(const std::string& timeText, const std::string& description) {
  std::cout << timeText << '\t' << description << std::endl;
}

std::optional<std::string> CommandLine::Value(const std::string& option) const {
  auto it = values.find(option);
  if (it == values.end()) return std::nullopt;
  return it->second;
}

std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& args,
                                            const CommandSyntax& syntax, int& status) {
  const auto listed = [](const std::vector<std::string>& names, const std::string& a) {
    return std::find(names.begin(), names.end(), a) != names.end();
  };
  const auto fail = [&](std::string message) -> std::optional<CommandLine> {
    ReportUsageError(message, syntax.usage);
    status = kExitUsage;
    return std::nullopt;
  };
  CommandLine line;
  bool optionsDone = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (optionsDone || a.size() < 2 || a[0] != '-') {
      line.operands.push_back(a);
    } else if (a == "--") {
      optionsDone = true;
    } else if (a == "--help" || a == "-h") {
      std::cout << syntax.usage;
      status = kExitOk;
      return std::nullopt;
    } else if (listed(syntax.flags, a)) {
      line.flags.insert(a);
    } else if (listed(syntax.valueOptions, a)) {
      if (i + 1 >= args.size()) return fail(std::string(texts::kCliMissingValue) + a);
      line.values[a] = args[++i];
    } else {
      return fail(std::string(texts::kCliUnknownOption) + a);
    }
  }
  if (line.operands.size() < syntax.operands) return fail(std::string(texts::kCliMissingArguments));
  if (line.operands.size() > syntax.operands) return fail(std::string(texts::kCliTooManyArguments));
  return line;
}

void ReportFileError(const FileError& e) {
  std::cerr << DescribeFileError(e) << std::endl;
}

void ReportUsageError(const std::string& message, std::string_view usage) {
  std::cerr << message << "\n\n" << usage;
}

}  // namespace fendrill::cli
