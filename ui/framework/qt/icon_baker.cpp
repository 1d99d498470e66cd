// Run by the build: draws the window's icons at the sizes its first frame and
// its window icon ask for, and writes them as a C++ source of pixels.
//   fendrill-icon-baker OUTPUT.cpp ICON_DIR CAPTION_BMP
// ICON_DIR holds NUMBER_*.svg, the icons by resource number; CAPTION_BMP is
// the built-in caption picture.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <cstdio>
#include <vector>

#include "baked_icons.h"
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

QByteArray PixelArray(const QByteArray& name, const QImage& image) {
  QByteArray out = "constexpr std::uint32_t " + name + "[] = {";
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      out += ((x + y * image.width()) % 8 == 0) ? "\n    " : " ";
      out += "0x" + QByteArray::number(row[x], 16).rightJustified(8, '0') + "u,";
    }
  }
  return out + "\n};\n\n";
}

// As the program would hold it: 32 bits a pixel, premultiplied if it has
// transparency.
QImage AsHeld(const QImage& image) {
  return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

}  // namespace

int main(int argc, char** argv) {
  // Qt Widgets holds the style's pictures in its resources.
  QApplication app(argc, argv);
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s OUTPUT.cpp ICON_DIR CAPTION_BMP\n", argv[0]);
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
    out += PixelArray("kPixels" + QByteArray::number(n), image);
    table += "    {" + QByteArray::number(w.resource) + ", " + QByteArray::number(w.size) + ", " +
             QByteArray::number(w.drawnSize) + ", kPixels" + QByteArray::number(n) + "},\n";
    ++n;
  }
  // The caption picture as the program decodes it, and the style's frame.
  QFile caption(QString::fromLocal8Bit(argv[3]));
  if (!caption.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "cannot read %s\n", argv[3]);
    return 1;
  }
  const struct {
    const char* name;
    QImage image;
  } pictures[] = {
      {fendrill::ui::kBakedCaption, AsHeld(fendrill::ui::DecodeBmp(caption.readAll()))},
      {fendrill::ui::kBakedGroupBoxFrame, AsHeld(fendrill::ui::ReadGroupBoxFrame())},
  };
  QByteArray pictureTable;
  int m = 0;
  for (const auto& p : pictures) {
    if (p.image.isNull()) {
      std::fprintf(stderr, "the picture %s did not decode\n", p.name);
      return 1;
    }
    out += PixelArray("kPicture" + QByteArray::number(m), p.image);
    pictureTable += "    {\"" + QByteArray(p.name) + "\", " + QByteArray::number(p.image.width()) + ", " +
                    QByteArray::number(p.image.height()) + ", " + QByteArray::number(int(p.image.format())) +
                    ", kPicture" + QByteArray::number(m) + "},\n";
    ++m;
  }
  out += "constexpr CBakedIcon kIcons[] = {\n" + table + "};\n\n";
  out += "constexpr CBakedPicture kPictures[] = {\n" + pictureTable + "};\n\n}  // namespace\n\n";
  out += "std::span<const CBakedIcon> BakedIcons() { return kIcons; }\n\n"
         "const CBakedPicture* BakedPicture(const char* name) {\n"
         "  for (const CBakedPicture& p : kPictures) {\n"
         "    if (std::strcmp(p.name, name) == 0) return &p;\n"
         "  }\n"
         "  return nullptr;\n"
         "}\n\n}  // namespace fendrill::ui\n";
  QFile result(QString::fromLocal8Bit(argv[1]));
  if (!result.open(QIODevice::WriteOnly | QIODevice::Truncate) || result.write(out) != out.size()) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
