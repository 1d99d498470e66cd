#include "piece_set.h"

#include <algorithm>

#include <charconv>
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
  // Three digits at least, zero-padded; a merge of many pieces names each
  // several times, so no printf here.
  char digits[24];
  char* end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  const std::size_t width = static_cast<std::size_t>(end - digits);
  std::string name;
  name.reserve(title.size() + 1 + std::max<std::size_t>(width, 3));
  name += title;
  name += '.';
  if (width < 3) name.append(3 - width, '0');
  name.append(digits, end);
  return name;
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
  const std::string_view digits = std::string_view(name).substr(title.size() + 1);
  if (digits.size() > 19) return false;
  std::uint64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  // Only the name PieceName gives: three digits, or more without a leading
  // zero.
  if (n == 0 || (digits.size() > 3 && digits.front() == '0')) return false;
  if (number) *number = n;
  return true;
}

std::string RecoveryIndexName(const std::string& title) { return title + ".par2"; }

bool IsRecoveryFileOf(const std::string& name, const std::string& title) {
  if (name == RecoveryIndexName(title)) return true;
  // "<title>.vol<first>+<count>.par2", the numbers in any width.
  const std::string head = title + ".vol";
  constexpr std::string_view kTail = ".par2";
  if (name.size() <= head.size() + kTail.size() || name.compare(0, head.size(), head) != 0 ||
      name.compare(name.size() - kTail.size(), kTail.size(), kTail) != 0)
    return false;
  const std::string_view middle = std::string_view(name).substr(head.size(), name.size() - head.size() - kTail.size());
  const std::size_t plus = middle.find('+');
  if (plus == std::string_view::npos || plus == 0 || plus + 1 == middle.size()) return false;
  const auto digits = [](std::string_view v) {
    return std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  return digits(middle.substr(0, plus)) && digits(middle.substr(plus + 1));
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
