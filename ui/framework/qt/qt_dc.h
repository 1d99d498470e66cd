// The drawing context on a QPainter.
#pragma once

#include <QPainter>
#include <QWidget>

#include "dc.h"

namespace fendrill::ui {

// Implements the CDC drawing calls on a borrowed QPainter and QWidget. Both are held by reference,
// so they must outlive the drawing context.
class CQtDC : public CDC {
 public:
  CQtDC(QPainter& painter, QWidget& window) : m_painter(painter), m_window(window) {}
  void FillSolidRect(const CRect& rect, COLORREF color) override;
  void StretchBitmap(const CRect& rect, const CBitmap& bitmap) override;
  void DrawDialogFrame(const CRect& rect) override;

 private:
  QPainter& m_painter;
  QWidget& m_window;
};

}  // namespace fendrill::ui
