// Texts cross between UTF-8 std::string and Qt here.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace fendrill::ui {

inline QString Q(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }
inline std::string ToUtf8(const QString& s) { return s.toStdString(); }

}  // namespace fendrill::ui
