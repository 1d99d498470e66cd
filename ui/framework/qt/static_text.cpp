/*
 * Lays text out in lines a fixed step apart and paints it. DrawText has Lay build fresh layouts
 * from the present text, font, width and alignment, so no layout is kept between paints. InkHeight
 * runs the same DrawText on an off-screen sheet, and FitTextHeight grows the widget by what that
 * finds, so width, font and wrapping must be set before it is called.
 */
#include "static_text.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>

namespace fendrill::ui {

CStaticText::CStaticText(const QString& text, QWidget* parent) : QWidget(parent), m_text(text) {
  setFocusPolicy(Qt::NoFocus);
  // Painted, not written: a screen reader is told the text.
  setAccessibleName(text);
}

void CStaticText::setText(const QString& text) {
  if (text == m_text) return;
  m_text = text;
  setAccessibleName(text);
  update();
}

std::vector<QTextLayout*> CStaticText::Lay(std::vector<std::unique_ptr<QTextLayout>>& layouts) const {
  std::vector<QTextLayout*> laid;
  const QFontMetrics metrics(font());
  QTextOption option;
  option.setTabStopDistance(8.0 * metrics.averageCharWidth());
  option.setWrapMode(m_wordWrap ? QTextOption::WordWrap : QTextOption::NoWrap);
  const int step = LineStep();
  int y = 0;
  for (const QString& paragraph : m_text.split(QLatin1Char('\n'))) {
    // The caller's vector owns the layouts; the returned pointers are good only while it lives.
    auto& layout = layouts.emplace_back(std::make_unique<QTextLayout>(paragraph, font()));
    layout->setTextOption(option);
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
      // Unwrapped, the whole paragraph goes on one line, however wide.
      if (m_wordWrap) line.setLineWidth(width());
      else line.setNumColumns(paragraph.size());
      const qreal used = line.naturalTextWidth();
      qreal x = 0;
      // In a width of 100, text 60 wide starts at 20 when centred and at 40 on the right.
      if (m_alignment & Qt::AlignHCenter) x = (width() - used) / 2;
      else if (m_alignment & Qt::AlignRight) x = width() - used;
      line.setPosition(QPointF(x, y));
      // y runs on from one paragraph to the next and ignores the line's own height: a step of 15
      // puts lines at 0, 15 and 30.
      y += step;
    }
    layout->endLayout();
    laid.push_back(layout.get());
  }
  return laid;
}

int CStaticText::LineStep() const { return QFontMetrics(font()).height(); }

void CStaticText::DrawText(QPainter& painter) const {
  std::vector<std::unique_ptr<QTextLayout>> layouts;
  for (QTextLayout* layout : Lay(layouts)) layout->draw(&painter, QPointF(0, 0));
}

int CStaticText::InkHeight() const {
  // Drawn on a sheet with room below: the last row its glyphs reach.
  constexpr int kRoom = 16;
  QImage sheet(std::max(width(), 1), height() + kRoom, QImage::Format_Grayscale8);
  sheet.fill(Qt::white);
  {
    // The inner block ends the painter before the sheet's pixels are read.
    QPainter painter(&sheet);
    painter.setPen(Qt::black);
    DrawText(painter);
  }
  for (int y = sheet.height() - 1; y >= 0; --y) {
    const uchar* row = sheet.constScanLine(y);
    // Paper is 255, so faint smoothed edges of 160 and above do not count as ink. If the lowest
    // inked row is 17, the height is 18.
    for (int x = 0; x < sheet.width(); ++x)
      if (row[x] < 160) return y + 1;
  }
  return 0;
}

void CStaticText::FitTextHeight() {
  const int needed = InkHeight();
  if (needed > height()) resize(width(), needed);
}

void CStaticText::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setClipRect(rect());
  painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
  DrawText(painter);
}

}  // namespace fendrill::ui
