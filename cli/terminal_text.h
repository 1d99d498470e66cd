// Text on a terminal: the user's character set, column widths, and names
// from the disk with their control characters and invisible format
// characters shown as escapes, so a name can neither drive the terminal nor
// forge a line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace fendrill::cli {

// Bytes below 0x20, 0x7F and every byte that is not part of a well-formed
// UTF-8 sequence as \xNN; the C1 controls and the invisible format
// characters (utf8::IsInvisible) as \u{XXXX}; everything else unchanged.
std::string EscapeForTerminal(const std::string& text);

// A name from the disk or the command line, escaped as above. On a terminal
// whose character set is not UTF-8, a name that is not UTF-8 is read in that
// set first (a GB18030 name on a GB18030 terminal shows as itself).
std::string EscapeName(const std::string& name);

// The columns a UTF-8 text takes on a terminal: East Asian wide characters
// take two.
std::size_t DisplayWidth(std::string_view utf8);
// The longest front of `text` that fits in `columns`.
std::string FitWidth(std::string_view text, std::size_t columns);

// The user's locale for messages, answers and the terminal's character set.
// Called once, first thing.
void SetUpLocale();
// A UTF-8 text in the terminal's character set. Bytes that are not UTF-8
// (a name typed in a GB18030 terminal) are passed as they are.
std::string ForTerminal(std::string_view utf8);
// Prints on standard output / standard error in the terminal's character set.
void PrintOut(std::string_view utf8);
void PrintErr(std::string_view utf8);
// Flushes and closes standard output; a write that failed on it (a full
// disk, a closed pipe) is reported and turns `status` into 3.
int FinishStandardOutput(int status);

}  // namespace fendrill::cli
