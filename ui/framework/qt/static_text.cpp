#include "static_text.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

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

void CStaticText::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setClipRect(rect());
  painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
  const QFontMetrics metrics(font());
  const int lineHeight = metrics.height();
  QTextOption option;
  option.setTabStopDistance(8.0 * metrics.averageCharWidth());
  option.setWrapMode(m_wordWrap ? QTextOption::WordWrap : QTextOption::NoWrap);
  int y = 0;
  for (const QString& paragraph : m_text.split(QLatin1Char('\n'))) {
    QTextLayout layout(paragraph, font());
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      if (m_wordWrap) line.setLineWidth(width());
      else line.setNumColumns(paragraph.size());
      const qreal used = line.naturalTextWidth();
      qreal x = 0;
      if (m_alignment & Qt::AlignHCenter) x = (width() - used) / 2;
      else if (m_alignment & Qt::AlignRight) x = width() - used;
      line.setPosition(QPointF(x, y));
      y += lineHeight;
    }
    layout.endLayout();
    layout.draw(&painter, QPointF(0, 0));
    if (y >= height()) break;
  }
}

}  // namespace fendrill::ui
