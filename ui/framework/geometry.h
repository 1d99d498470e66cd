// Points, sizes, rectangles and colours of the window layer, in pixels.
#pragma once

#include <cstdint>

namespace fendrill::ui {

struct CPoint {
  int x = 0, y = 0;
  friend bool operator==(const CPoint&, const CPoint&) = default;
};

struct CSize {
  int cx = 0, cy = 0;
  friend bool operator==(const CSize&, const CSize&) = default;
};

// Left and top inside, right and bottom outside, as the platform's are.
struct CRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool PtInRect(CPoint p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  friend bool operator==(const CRect&, const CRect&) = default;
};

// 0xRRGGBB.
using COLORREF = std::uint32_t;
inline constexpr COLORREF kBlack = 0x000000;
inline constexpr COLORREF kWhite = 0xffffff;

}  // namespace fendrill::ui
