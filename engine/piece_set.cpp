#include "piece_set.h"

#include <cstdio>
#include <string_view>

#include "charset.h"
#include "engine_texts.h"
#include "utf8.h"

namespace fendrill {

namespace {

std::string DoublePercents(const std::string& bytes) {
  std::string out;
  for (char c : bytes) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

}  // namespace

std::string PieceName(const std::string& title, std::uint64_t number) {
  char digits[24];
  std::snprintf(digits, sizeof digits, "%03llu", static_cast<unsigned long long>(number));
  return title + "." + digits;
}

std::string NameFileName(const std::string& title) {
  return title + std::string(texts::kNameFileExtension);
}

std::string SelfMergeFileName(const std::string& title) {
  return title + std::string(texts::kSelfMergeExtension);
}

std::string PiecesFolderName(const std::string& sourceName) {
  return sourceName + std::string(texts::kPiecesFolderSuffix);
}

bool IsValidUtf8(const std::string& bytes) { return utf8::IsValid(bytes); }

namespace {

// What marks a stored name as UTF-8. GBK text has no such start in practice
// (EF BB is the rare 锘), and a name whose GBK form would start so is
// stored marked anyway, since that form would not read back.
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

bool StartsWithMark(std::string_view bytes) { return bytes.substr(0, kUtf8Mark.size()) == kUtf8Mark; }

// Whether the bytes are ASCII and GB2312's symbols and hanzi only (both bytes
// 0xA1..0xFE): the common Chinese text a GBK name is made of.
bool IsCommonGbk(const std::string& bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) continue;
    if (c < 0xA1 || c == 0xFF || i + 1 == bytes.size()) return false;
    const auto d = static_cast<unsigned char>(bytes[++i]);
    if (d < 0xA1 || d == 0xFF) return false;
  }
  return true;
}

// An unmarked name, as older writers stored it: GBK, or UTF-8 for a name
// with no GBK form. Bytes that read both ways (鲁迅 in GBK is also the UTF-8
// of "³Ѹ") are taken as the common Chinese text they spell in GBK.
std::string DecodeUnmarkedName(const std::string& bytes) {
  if (utf8::IsValid(bytes) && !Convert(bytes, "GBK", "UTF-8") &&
      !(IsCommonGbk(bytes) && Convert(bytes, "UTF-8", "GBK")))
    return bytes;
  if (auto text = Convert(bytes, "UTF-8", "GBK")) return *text;
  // Neither GBK nor UTF-8: kept as they are rather than guessed at, so that
  // nothing proposes a name the writer never had.
  return bytes;
}

// GBK where the set's other readers expect it (the batch file, older
// programs), the UTF-8 bytes as they are where a character has no GBK form.
std::string GbkOrAsItIs(const std::string& utf8) {
  if (auto gbk = Convert(utf8, "GBK", "UTF-8")) return *gbk;
  return utf8;
}

}  // namespace

std::string EncodeStoredName(const std::string& utf8) {
  // GBK only when reading it back gives the same name and no reader can
  // take part of it for a folder; anything else is marked UTF-8.
  if (utf8.find('\\') == std::string::npos) {
    if (auto gbk = Convert(utf8, "GBK", "UTF-8"); gbk && DecodeStoredName(*gbk) == utf8) return *gbk;
  }
  return std::string(kUtf8Mark) + utf8;
}

std::string DecodeStoredName(const std::string& bytes) {
  if (StartsWithMark(bytes)) return bytes.substr(kUtf8Mark.size());
  return DecodeUnmarkedName(bytes);
}

bool IsMarkedStoredName(const std::string& bytes) { return StartsWithMark(bytes); }

std::string ManifestFileName(const std::string& title) {
  return title + std::string(texts::kManifestExtension);
}

bool IsPieceNameOf(const std::string& name, const std::string& title, std::uint64_t* number) {
  if (name.size() < title.size() + 4 || name.compare(0, title.size(), title) != 0 ||
      name[title.size()] != '.')
    return false;
  const std::string digits = name.substr(title.size() + 1);
  if (digits.size() > 19) return false;
  std::uint64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (n == 0 || PieceName(title, n) != name) return false;
  if (number) *number = n;
  return true;
}

bool IsUsableName(const std::string& utf8) {
  if (utf8.empty() || utf8.size() > 255) return false;
  bool onlySpaces = true;
  for (std::size_t i = 0; i < utf8.size();) {
    const utf8::Step step = utf8::Read(utf8, i);
    i += step.length;
    // Bytes that are no character cannot be shown or typed back; invisible
    // characters reorder or hide what the user sees.
    if (!step.valid || utf8::IsInvisible(step.codePoint)) return false;
    const char32_t cp = step.codePoint;
    if (cp != ' ' && cp != 0x3000 && cp != 0xA0) onlySpaces = false;
  }
  return !onlySpaces;
}

bool IsBatchSafeName(const std::string& utf8) {
  for (unsigned char c : utf8) {
    if (c == '"' || c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

std::optional<std::string> SelfMergeLine(const std::string& title, std::uint64_t count,
                                         const std::string& sourceName) {
  if (!IsBatchSafeName(title) || !IsBatchSafeName(sourceName)) return std::nullopt;
  std::string line = "copy ";
  for (std::uint64_t k = 1; k <= count; ++k) {
    if (k > 1) line += '+';
    line += '"' + DoublePercents(GbkOrAsItIs(PieceName(title, k))) + "\"/b";
  }
  line += " \"" + DoublePercents(GbkOrAsItIs(sourceName)) + '"';
  return line;
}

}  // namespace fendrill
