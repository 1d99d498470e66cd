/*
 * Builds the dialog font, and on the first call registers installed families that Qt may use in
 * place of its named one. That first call queries the font database, so the application object
 * must already exist.
 */
#include "font.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>

namespace fendrill::ui {

namespace {

// In order of preference: the installed ones are registered in this order, and Qt tries them so.
const QStringList kSongSubstitutes = {
    "AR PL UMing CN",    "AR PL UMing TW",      "AR PL UMing HK",      "AR PL UMing TW MBE",
    "AR PL SungtiL GB",  "Noto Serif CJK SC",   "Source Han Serif SC", "Noto Sans CJK SC",
    "WenQuanYi Zen Hei", "WenQuanYi Micro Hei", "Droid Sans Fallback",
};

void RegisterSubstitutions() {
  const QString song = QString::fromUtf8(kDialogFontFamily);
  QStringList found;
  const QStringList installed = QFontDatabase::families();
  for (const auto& f : kSongSubstitutes) {
    if (installed.contains(f)) found << f;
  }
  if (found.isEmpty()) {
    // Any font that writes Simplified Chinese will do.
    const QStringList chinese = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    if (!chinese.isEmpty()) found << chinese.first();
  }
  // With nothing found, Qt's own font matching decides.
  if (!found.isEmpty()) QFont::insertSubstitutions(song, found);
}

}  // namespace

QFont DialogFont() {
  static const bool registered = (RegisterSubstitutions(), true);
  (void)registered;
  QFont font(QString::fromUtf8(kDialogFontFamily));
  // Sized in pixels, so the screen's DPI does not change the text height.
  font.setPixelSize(kDialogFontPixels);
  font.setStyleStrategy(QFont::PreferMatch);
  // Small Song glyphs are drawn from their own bitmaps and hints: crisper.
  font.setHintingPreference(QFont::PreferFullHinting);
  return font;
}

}  // namespace fendrill::ui
