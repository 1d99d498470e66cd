// Names from the disk on a terminal: control characters and invisible
// format characters shown as escapes, so a name can neither drive the
// terminal nor forge a line.
#pragma once

#include <string>

namespace fendrill::cli {

// Bytes below 0x20 and 0x7F as \xNN, U+0080..U+009F and the bidirectional
// and zero-width format characters as \u{XXXX}; everything else unchanged.
std::string EscapeForTerminal(const std::string& utf8);

}  // namespace fendrill::cli
