// The dialog font: 9-point 宋体 at 12 px. Where no font of that name exists it
// resolves to AR PL UMing, and failing that to any installed Chinese font.
#pragma once

#include <QFont>

namespace fendrill::ui {

inline constexpr char kDialogFontFamily[] = "宋体";
inline constexpr int kDialogFontPixels = 12;

// Starts the system's font configuration on a thread of its own, to be ready
// by the time the first font is asked for. Before the application is made.
void StartFontconfig();

// Registers the substitutions once and returns the font.
QFont DialogFont();

// Whether the file the font resolves to holds one-bit bitmaps drawn for
// exactly this pixel size.
bool HasBitmapStrike(const QFont& font, int pixels);

}  // namespace fendrill::ui
