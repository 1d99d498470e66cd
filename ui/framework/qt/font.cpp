#include "font.h"

#include <QByteArray>
#include <QFontDatabase>
#include <QFontInfo>
#include <QRawFont>
#include <QStringList>
#include <QtEndian>
#include <fontconfig/fontconfig.h>
#include <system_error>
#include <thread>

namespace fendrill::ui {

namespace {

// In order of preference: the installed ones are registered in this order, and Qt tries them so.
const QStringList kSongSubstitutes = {
    "AR PL UMing CN",    "AR PL UMing TW",      "AR PL UMing HK",      "AR PL UMing TW MBE",
    "AR PL SungtiL GB",  "Noto Serif CJK SC",   "Source Han Serif SC", "Noto Sans CJK SC",
    "WenQuanYi Zen Hei", "WenQuanYi Micro Hei", "Droid Sans Fallback",
};

// Fontconfig's start (reading its configuration files and the caches of
// every installed font) is the longest step before the first text and needs
// no display: it runs on a thread of its own while Qt reaches the display,
// and Qt's own calls then find it done.
struct CFontconfigStart {
  std::thread thread;
  void Wait() {
    if (thread.joinable()) thread.join();
  }
  ~CFontconfigStart() { Wait(); }
};

CFontconfigStart g_fontconfigStart;

// The family the dialog font is asked for by, its substitutes registered.
// Asked for 宋体 where no font has that name, Qt fails the name and has
// fontconfig sort every installed font for fallbacks, for each script it
// draws, before it finds the substitute: asking for the first substitute by
// its own name, with the others behind it, gives the same font and the same
// fallbacks without those searches.
QString SongFamily() {
  g_fontconfigStart.Wait();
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
  if (found.isEmpty()) return song;
  QFont::insertSubstitutions(song, found);
  if (installed.contains(song)) return song;
  QFont::insertSubstitutions(found.first(), found.mid(1));
  return found.first();
}

QFont SongAtDialogSize() {
  static const QString family = SongFamily();
  QFont font(family);
  font.setPixelSize(kDialogFontPixels);
  font.setStyleStrategy(QFont::PreferMatch);
  font.setHintingPreference(QFont::PreferFullHinting);
  return font;
}

}  // namespace

void StartFontconfig() {
  if (g_fontconfigStart.thread.joinable()) return;
  try {
    g_fontconfigStart.thread = std::thread([] { FcInit(); });
  } catch (const std::system_error&) {
    // No thread to spare: Qt starts fontconfig itself when it first needs it.
  }
}

bool HasBitmapStrike(const QFont& font, int pixels) {
  // EBLC: an 8-byte header whose second word counts the strikes, then one
  // 48-byte record per strike with ppemX, ppemY and bitDepth at 44, 45, 46.
  const QByteArray eblc = QRawFont::fromFont(font).fontTable("EBLC");
  if (eblc.size() < 8) return false;
  const quint32 strikes = qFromBigEndian<quint32>(eblc.constData() + 4);
  constexpr qsizetype kHeader = 8, kRecord = 48;
  for (quint32 i = 0; i < strikes; ++i) {
    const qsizetype at = kHeader + qsizetype(i) * kRecord;
    if (at + kRecord > eblc.size()) break;
    const auto* record = reinterpret_cast<const uchar*>(eblc.constData() + at);
    if (record[44] == pixels && record[45] == pixels && record[46] == 1) return true;
  }
  return false;
}

QFont DialogFont() {
  // Small Song glyphs are drawn as Windows draws 9-point 宋体: from the
  // font's own one-bit bitmaps for that size, not antialiased. Qt only uses
  // those bitmaps when antialiasing is off; they are also far cheaper to
  // draw than outlines put through FreeType's auto-hinter, which a Song font
  // without hinting instructions would otherwise need for every glyph.
  // A font without such bitmaps keeps smooth outlines.
  // Looked for with the one-bit font itself, so that where the bitmaps are
  // there (the usual case) Qt loads that font once, not a smooth one first.
  QFont bitmaps = SongAtDialogSize();
  bitmaps.setStyleStrategy(QFont::StyleStrategy(QFont::PreferMatch | QFont::NoAntialias));
  static const bool own_bitmaps = HasBitmapStrike(bitmaps, kDialogFontPixels);
  return own_bitmaps ? bitmaps : SongAtDialogSize();
}

}  // namespace fendrill::ui
