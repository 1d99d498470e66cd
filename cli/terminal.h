// What differs between a Linux terminal and a Windows console: whether a
// stream is one, its width, drawing and erasing the bar's line, reading an
// answer, and the user's character set. cli/posix/ and cli/win32/ have the
// bodies.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace fendrill::cli {

// The standard streams by their numbers: 0 input, 1 output, 2 error.
bool IsTerminal(int stream);
// The columns of the terminal standard error shows on; 80 when unknown.
std::size_t TerminalColumns();
// Draws `line` (UTF-8) over the bar's line on standard error, and erases it.
void DrawTerminalLine(std::string_view utf8Line);
void ClearTerminalLine();
// One line typed on the terminal, without its line end; nothing when a stop
// came while it waited.
std::optional<std::string> ReadAnswerLine();
// Whether an answer says yes in the user's language (y, yes, 是).
bool IsYes(const std::string& answer);
// Text the system worded in the user's character set, as UTF-8.
std::string SystemTextInUtf8(const std::string& text);

}  // namespace fendrill::cli
