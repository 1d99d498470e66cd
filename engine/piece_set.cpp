#include "piece_set.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>

#include "engine_texts.h"

namespace fendrill {

namespace {

// Converts with iconv; empty optional when some input has no form in the
// target or is not valid in the source.
std::optional<std::string> Convert(const std::string& in, const char* to, const char* from,
                                   bool replaceInvalid) {
  iconv_t cd = ::iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out;
  out.resize(in.size() * 4 + 16);
  char* inPtr = const_cast<char*>(in.data());
  std::size_t inLeft = in.size();
  char* outPtr = out.data();
  std::size_t outLeft = out.size();
  bool ok = true;
  while (inLeft > 0) {
    std::size_t r = ::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    if (r != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) {
      std::size_t used = static_cast<std::size_t>(outPtr - out.data());
      out.resize(out.size() * 2);
      outPtr = out.data() + used;
      outLeft = out.size() - used;
      continue;
    }
    if (!replaceInvalid) {
      ok = false;
      break;
    }
    // Skip one undecodable byte and put U+FFFD in its place.
    static const char kReplacement[] = "\xEF\xBF\xBD";
    if (outLeft < 3) {
      std::size_t used = static_cast<std::size_t>(outPtr - out.data());
      out.resize(out.size() * 2);
      outPtr = out.data() + used;
      outLeft = out.size() - used;
    }
    for (int i = 0; i < 3; ++i) *outPtr++ = kReplacement[i];
    outLeft -= 3;
    ++inPtr;
    --inLeft;
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  ::iconv_close(cd);
  if (!ok) return std::nullopt;
  out.resize(static_cast<std::size_t>(outPtr - out.data()));
  return out;
}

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

bool IsValidUtf8(const std::string& bytes) {
  std::size_t i = 0;
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  while (i < n) {
    unsigned char c = s[i];
    std::size_t len;
    std::uint32_t cp;
    if (c < 0x80) { ++i; continue; }
    if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; }
    else return false;
    if (i + len > n) return false;
    for (std::size_t k = 1; k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
        (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
      return false;
    i += len;
  }
  return true;
}

std::string EncodeStoredName(const std::string& utf8) {
  if (auto gbk = Convert(utf8, "GBK", "UTF-8", false)) return *gbk;
  return utf8;
}

namespace {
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
}  // namespace

std::string DecodeStoredName(const std::string& bytes) {
  // The writer stores UTF-8 only for a name without a GBK form. Bytes that
  // read both ways (鲁迅 in GBK is also the UTF-8 of "³Ѹ") are taken as the
  // common Chinese text they spell in GBK.
  if (IsValidUtf8(bytes) && !Convert(bytes, "GBK", "UTF-8", false) &&
      !(IsCommonGbk(bytes) && Convert(bytes, "UTF-8", "GBK", false)))
    return bytes;
  if (auto utf8 = Convert(bytes, "UTF-8", "GBK", true)) return *utf8;
  return bytes;
}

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

std::string HiddenPartName(const std::string& name) { return "." + name + ".part"; }

bool IsHiddenPartOf(const std::string& name, const std::string& title) {
  constexpr std::string_view kTail = ".part";
  if (name.size() < 1 + kTail.size() || name[0] != '.' ||
      name.compare(name.size() - kTail.size(), kTail.size(), kTail) != 0)
    return false;
  const std::string inner = name.substr(1, name.size() - 1 - kTail.size());
  return inner == NameFileName(title) || inner == SelfMergeFileName(title) ||
         inner == ManifestFileName(title) || IsPieceNameOf(inner, title);
}

bool IsUsableName(const std::string& utf8) {
  if (utf8.empty() || utf8.size() > 255) return false;
  bool onlySpaces = true;
  const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
  for (std::size_t i = 0; i < utf8.size();) {
    std::uint32_t cp = s[i];
    std::size_t len = 1;
    if (cp >= 0xF0) { len = 4; cp &= 0x07; }
    else if (cp >= 0xE0) { len = 3; cp &= 0x0F; }
    else if (cp >= 0xC0) { len = 2; cp &= 0x1F; }
    for (std::size_t k = 1; k < len && i + k < utf8.size(); ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
    i += len;
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return false;
    // Invisible format characters: they reorder or hide what the user sees.
    if (cp == 0x00AD || cp == 0x061C || (cp >= 0x200B && cp <= 0x200F) ||
        (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x2069) || cp == 0xFEFF)
      return false;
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
    line += '"' + DoublePercents(EncodeStoredName(PieceName(title, k))) + "\"/b";
  }
  line += " \"" + DoublePercents(EncodeStoredName(sourceName)) + '"';
  return line;
}

}  // namespace fendrill
