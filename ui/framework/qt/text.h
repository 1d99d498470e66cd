// Texts cross between UTF-8 std::string and Qt here.
#pragma once

#include <QString>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace fendrill::ui {

inline QString Q(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}
inline std::string ToUtf8(const QString& s) { return s.toStdString(); }

// A field that holds a decimal number we wrote; anything else reads as 0.
inline std::uint64_t ReadUnsignedField(const QString& text) {
  const std::string s = ToUtf8(text.trimmed());
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  return ec == std::errc() && end == s.data() + s.size() ? value : 0;
}

}  // namespace fendrill::ui
