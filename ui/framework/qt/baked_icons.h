// Icons drawn when the program is built, at the sizes the window's first
// frame and its window icon ask for: the window starts without drawing SVG.
// The baker (icon_baker.cpp) draws them with DrawIcon, as the program would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace fendrill::ui {

struct CBakedIcon {
  int resource;
  int size;
  int drawnSize;
  // size x size premultiplied ARGB pixels, row by row.
  const std::uint32_t* pixels;
};

std::span<const CBakedIcon> BakedIcons();

}  // namespace fendrill::ui
