// Run by the build: draws the window's icons at the sizes its first frame and
// its window icon ask for, and writes them as a C++ source of pixels.
//   fendrill-icon-baker OUTPUT.cpp ICON_DIR
// ICON_DIR holds NUMBER_*.svg, the icons by resource number.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <cstdio>
#include <vector>

#include "icon_drawing.h"
#include "layouts.h"

namespace {

using namespace fendrill;

struct Wanted {
  int resource;
  int size;
  int drawnSize;
};

// What the window's first frame draws: the tab strip's 16 px images and the
// window icon at every size its icon offers.
std::vector<Wanted> WantedIcons() {
  std::vector<Wanted> wanted;
  for (int icon : {layouts::kSplitIcon, layouts::kMergeIcon, layouts::kLogIcon, layouts::kAboutIcon}) {
    wanted.push_back({icon, 16, layouts::IconDrawnSize(icon)});
  }
  for (int size : {16, 24, 32, 48, 64, 128, 256}) wanted.push_back({layouts::kAppIcon, size, 0});
  return wanted;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s OUTPUT.cpp ICON_DIR\n", argv[0]);
    return 2;
  }
  const QDir icons(QString::fromLocal8Bit(argv[2]));
  QByteArray out;
  out += "// Made by fendrill-icon-baker from the SVG icons; do not edit.\n"
         "#include \"baked_icons.h\"\n\nnamespace fendrill::ui {\n\nnamespace {\n\n";
  QByteArray table;
  int n = 0;
  for (const Wanted& w : WantedIcons()) {
    const QStringList found = icons.entryList({QStringLiteral("%1_*.svg").arg(w.resource)}, QDir::Files);
    if (found.size() != 1) {
      std::fprintf(stderr, "no single SVG for icon %d in %s\n", w.resource, argv[2]);
      return 1;
    }
    QFile file(icons.filePath(found.first()));
    if (!file.open(QIODevice::ReadOnly)) {
      std::fprintf(stderr, "cannot read %s\n", qPrintable(file.fileName()));
      return 1;
    }
    const QImage image = fendrill::ui::DrawIcon(file.readAll(), w.size, w.drawnSize);
    if (image.size() != QSize(w.size, w.size)) {
      std::fprintf(stderr, "icon %d did not draw at %d px (is Qt's SVG image plugin installed?)\n", w.resource,
                   w.size);
      return 1;
    }
    out += "constexpr std::uint32_t kPixels" + QByteArray::number(n) + "[] = {";
    for (int y = 0; y < image.height(); ++y) {
      const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      for (int x = 0; x < image.width(); ++x) {
        out += ((x + y * image.width()) % 8 == 0) ? "\n    " : " ";
        out += "0x" + QByteArray::number(row[x], 16).rightJustified(8, '0') + "u,";
      }
    }
    out += "\n};\n\n";
    table += "    {" + QByteArray::number(w.resource) + ", " + QByteArray::number(w.size) + ", " +
             QByteArray::number(w.drawnSize) + ", kPixels" + QByteArray::number(n) + "},\n";
    ++n;
  }
  out += "constexpr CBakedIcon kIcons[] = {\n" + table + "};\n\n}  // namespace\n\n"
         "std::span<const CBakedIcon> BakedIcons() { return kIcons; }\n\n}  // namespace fendrill::ui\n";
  QFile result(QString::fromLocal8Bit(argv[1]));
  if (!result.open(QIODevice::WriteOnly | QIODevice::Truncate) || result.write(out) != out.size()) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
