// A text label laid out the way dialog labels are: lines of exactly one font
// height from the top, word-wrapped at the label's width unless told not to,
// tabs expanded to eight average characters, clipped at the label's edge.
#pragma once

#include <QPainter>
#include <QTextLayout>
#include <QWidget>
#include <memory>
#include <vector>

namespace fendrill::ui {

class CStaticText : public QWidget {
  Q_OBJECT
 public:
  explicit CStaticText(const QString& text, QWidget* parent = nullptr);

  QString text() const { return m_text; }
  void setText(const QString& text);
  void setAlignment(Qt::Alignment horizontal) {
    m_alignment = horizontal;
    update();
  }
  Qt::Alignment alignment() const { return m_alignment; }
  void setWordWrap(bool wrap) {
    m_wordWrap = wrap;
    update();
  }
  bool wordWrap() const { return m_wordWrap; }
  // Draws its lines at its present width, unclipped, with the painter's pen.
  void DrawText(QPainter& painter) const;
  // How far down its glyphs reach, at its present width.
  int InkHeight() const;
  // Grows, downwards only, until the whole of its text shows: a font whose
  // glyphs are a pixel taller than the layouts' would cut a last line.
  void FitTextHeight();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // Its lines, laid out at its width; `layouts` keeps them.
  std::vector<QTextLayout*> Lay(std::vector<std::unique_ptr<QTextLayout>>& layouts) const;
  int LineStep() const;

  QString m_text;
  Qt::Alignment m_alignment = Qt::AlignLeft;
  bool m_wordWrap = true;
};

}  // namespace fendrill::ui
