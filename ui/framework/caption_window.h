// A top-level window without the platform's title bar: it paints its own
// caption strip, is dragged by it, and runs until it is closed.
#pragma once

#include <QEventLoop>
#include <QPoint>

#include "layout_dialog.h"

namespace fendrill::ui {

class CCaptionWindow : public CLayoutDialog {
  Q_OBJECT
 public:
  using CLayoutDialog::CLayoutDialog;

  // Makes the frameless top-level window from the layout.
  bool CreateTopLevel();
  // Shows the window centred in the screen's work area and runs until it is
  // closed.
  void DoModal();
  bool IsRunning() const { return m_loop != nullptr; }
  // The thin border drawn one pixel outside the window, as a framed pop-up
  // has it: a window of its own, a one-pixel ring that takes no input.
  QWidget* Border() const { return m_border; }

 protected:
  enum class Hit { Client, Caption };
  // Where a press lands, in client coordinates.
  virtual Hit OnNcHitTest(QPoint client) = 0;
  // A press on the caption, before the window is dragged by it.
  virtual void OnNcLButtonDown(QPoint client) { (void)client; }

  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;
  // Escape and Enter that no page took end the run.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void PlaceBorder();

  QEventLoop* m_loop = nullptr;
  QWidget* m_border = nullptr;
  bool m_manualMove = false;
  QPoint m_grabOffset;
};

}  // namespace fendrill::ui
