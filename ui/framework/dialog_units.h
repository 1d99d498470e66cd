// Dialog units of the 9-point dialog font: fixed base units of 6 x 12 px.
#pragma once

#include "geometry.h"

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

// The pixel rectangle of a control placed in dialog units.
constexpr CRect DuRectToPx(int x, int y, int width, int height) {
  return CRect{DuToPxX(x), DuToPxY(y), DuToPxX(x) + DuToPxX(width), DuToPxY(y) + DuToPxY(height)};
}

}  // namespace fendrill::ui
