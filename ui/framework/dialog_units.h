// Dialog units of the 9-point dialog font: fixed base units of 6 x 12 px.
#pragma once

#include <QRect>

namespace fendrill::ui {

inline constexpr int kBaseUnitX = 6;
inline constexpr int kBaseUnitY = 12;

// round(units * base / divisor), halves away from zero.
constexpr int MulDivRound(int units, int base, int divisor) {
  const int n = units * base;
  return n >= 0 ? (2 * n + divisor) / (2 * divisor) : -((-2 * n + divisor) / (2 * divisor));
}
constexpr int DuToPxX(int x) { return MulDivRound(x, kBaseUnitX, 4); }
constexpr int DuToPxY(int y) { return MulDivRound(y, kBaseUnitY, 8); }

inline QRect DuRectToPx(int x, int y, int width, int height) {
  return QRect(DuToPxX(x), DuToPxY(y), DuToPxX(width), DuToPxY(height));
}

}  // namespace fendrill::ui
