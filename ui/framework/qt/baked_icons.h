// Icons drawn when the program is built, at the sizes the window's first
// frame and its window icon ask for: the window starts without drawing SVG.
// The baker (icon_baker.cpp) draws them with DrawIcon, as the program would,
// and decodes the first frame's other pictures as the program would, so
// that the first frame reads no picture file at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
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

// Other pictures the first frame draws, decoded when the program was built:
// the built-in caption picture and the style's group box frame.
inline constexpr char kBakedCaption[] = "caption";
inline constexpr char kBakedGroupBoxFrame[] = "group-box-frame";

struct CBakedPicture {
  const char* name;
  int width;
  int height;
  // A QImage::Format: RGB32 or premultiplied ARGB32.
  int format;
  const std::uint32_t* pixels;
};

// The picture by its name; null when none was baked by that name.
const CBakedPicture* BakedPicture(const char* name);

}  // namespace fendrill::ui
