#include "stdout_log.h"

#include "terminal_text.h"

namespace fendrill::cli {

void StdoutLog::Append(const std::string& timeText, const std::string& description) {
  if (silent_) return;
  // The description's tabs are its own; everything between them is escaped.
  std::string line = timeText;
  std::size_t at = 0;
  for (;;) {
    const std::size_t tab = description.find('\t', at);
    line += '\t';
    line += EscapeForTerminal(description.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
    if (tab == std::string::npos) break;
    at = tab + 1;
  }
  line += '\n';
  if (onStderr_) PrintErr(line);
  else PrintOut(line);
}

}  // namespace fendrill::cli
