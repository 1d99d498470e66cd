/*
 * Turns a list of digests into checksum text and back. Writing numbers the pieces from 1 and
 * escapes each name; parsing splits the text into lines, undoes the escapes and files each digest
 * under the number in its piece name, so lines may come in any order. One bad line refuses the
 * whole text, and reading from a folder adds a size limit before the same parser runs.
 */
#include "checksum_file.h"

#include <cctype>
#include <cstdint>

#include "piece_set.h"

namespace fendrill {

namespace {

constexpr std::size_t kHexDigits = 64;

std::string Escaped(const std::string& name) {
  std::string escaped;
  for (char c : name) {
    if (c == '\\') escaped += "\\\\";
    else if (c == '\n') escaped += "\\n";
    else if (c == '\r') escaped += "\\r";
    else escaped += c;
  }
  return escaped;
}

// The name of an escaped line back as it is on disk; nothing for an escape
// sha256sum does not write.
std::optional<std::string> Unescaped(std::string_view name) {
  std::string plain;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] != '\\') {
      plain += name[i];
      continue;
    }
    // Steps onto the letter after the backslash; a name ending in a lone backslash is refused
    // here, before the index could run past the end.
    if (++i == name.size()) return std::nullopt;
    const char e = name[i];
    if (e == '\\') plain += '\\';
    else if (e == 'n') plain += '\n';
    else if (e == 'r') plain += '\r';
    else return std::nullopt;
  }
  return plain;
}

// The lines of `text`, each without its line end; a last line needs none.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Cannot cut a name written by ManifestText, which escapes a carriage return.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace

std::string ManifestText(const std::string& title, const std::vector<std::string>& digests) {
  std::string text;
  for (std::size_t k = 0; k < digests.size(); ++k) {
    const std::string name = PieceName(title, k + 1);
    const std::string escaped = Escaped(name);
    text += (escaped == name ? "" : "\\") + digests[k] + "  " + escaped + "\n";
  }
  return text;
}

std::optional<std::vector<std::string>> ParseManifest(std::string_view text, const std::string& title) {
  const std::vector<std::string_view> lines = Lines(text);
  // One slot per line, empty until filled. With n lines, numbers above n and repeats refused, no
  // gap can remain: lines for pieces 1, 2 and 4 fail because 4 > 3. Empty text gives an empty
  // list, not a refusal.
  std::vector<std::string> digests(lines.size());
  for (std::string_view line : lines) {
    const bool escaped = !line.empty() && line.front() == '\\';
    if (escaped) line.remove_prefix(1);
    // At least 67 characters: 64 digits, two separators and one of the name. Testing the size
    // first keeps both indexes in range.
    if (line.size() < kHexDigits + 3 || line[kHexDigits] != ' ' ||
        (line[kHexDigits + 1] != ' ' && line[kHexDigits + 1] != '*'))
      return std::nullopt;
    std::string hex(line.substr(0, kHexDigits));
    for (char& c : hex) {
      if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    const std::string_view written = line.substr(kHexDigits + 2);
    const std::optional<std::string> name = escaped ? Unescaped(written) : std::string(written);
    std::uint64_t n = 0;
    if (!name || !IsPieceNameOf(*name, title, &n) || n > digests.size() ||
        !digests[static_cast<std::size_t>(n - 1)].empty())
      return std::nullopt;
    digests[static_cast<std::size_t>(n - 1)] = hex;
  }
  return digests;
}

std::optional<std::vector<std::string>> ReadManifest(Folder& folder, const std::string& title) {
  std::unique_ptr<OpenFile> file = folder.OpenRead(ManifestFileName(title));
  if (!file) return std::nullopt;
  // A line per piece, each under 400 bytes, for far more pieces than a
  // split makes.
  constexpr std::uint64_t kLongestManifest = 4u << 20;
  const std::uint64_t length = file->Length();
  if (length > kLongestManifest) return std::nullopt;
  std::string text(static_cast<std::size_t>(length), '\0');
  // Read may return less than the length asked for; this drops the unfilled zero bytes.
  text.resize(file->Read(text));
  return ParseManifest(text, title);
}

}  // namespace fendrill
