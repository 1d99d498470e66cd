// The dialog font: 9-point 宋体 at 12 px. Where no font of that name exists it
// is asked for by the font that stands in for it (AR PL UMing, failing that
// any installed Chinese font), the others behind it.
#pragma once

#include <QFont>

namespace fendrill::ui {

inline constexpr char kDialogFontFamily[] = "宋体";
inline constexpr int kDialogFontPixels = 12;

// Starts the system's font configuration on a thread of its own, to be ready
// by the time the first font is asked for. Before the application is made.
void StartFontconfig();

// Finds the family and registers the substitutions once; returns the font.
QFont DialogFont();

// Whether the file the font resolves to holds one-bit bitmaps drawn for
// exactly this pixel size.
bool HasBitmapStrike(const QFont& font, int pixels);

}  // namespace fendrill::ui
