// The set's checksum file, <title>.sha256: one line per piece in the form
// sha256sum writes and checks, "<hex digest>  <piece name>".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "file_service.h"

namespace fendrill {

// The file's text for pieces 1..digests.size() of `title`. Names are written
// as they are on disk, so that sha256sum -c finds the files; a name with a
// backslash or a line break is escaped as sha256sum does it, its line marked
// by a leading backslash.
std::string ManifestText(const std::string& title, const std::vector<std::string>& digests);

// Each piece's lowercase hex digest by number, 1..n with no gap and no line
// about anything else. Reads what sha256sum -c reads: upper- or lowercase
// hex, the binary marker '*', escaped names, CRLF line ends and a last line
// without its line end. Nothing when the text is not in that form.
std::optional<std::vector<std::string>> ParseManifest(std::string_view text, const std::string& title);

// The checksum file of `title` in `folder`, read and parsed; nothing when it
// cannot be opened, is too long to be one, or is not in the form above.
std::optional<std::vector<std::string>> ReadManifest(Folder& folder, const std::string& title);

}  // namespace fendrill
