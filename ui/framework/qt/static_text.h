// A text label laid out the way dialog labels are: lines of exactly one font
// height from the top, word-wrapped at the label's width unless told not to,
// tabs expanded to eight average characters, clipped at the label's edge.
#pragma once

#include <QWidget>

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

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString m_text;
  Qt::Alignment m_alignment = Qt::AlignLeft;
  bool m_wordWrap = true;
};

}  // namespace fendrill::ui
