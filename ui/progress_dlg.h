// The progress window: one line of text and a bar, shown while an operation
// runs. It lives on the window's thread; an operation on the worker reaches
// it through the runner's adapters.
#pragma once

#include <QProgressBar>

#include "interfaces.h"
#include "progress_display.h"
#include "layout_dialog.h"

namespace fendrill::ui {

class CProgressDlg : public CLayoutDialog, public ProgressDisplay {
  Q_OBJECT
 public:
  CProgressDlg();
  // Makes the hidden window, owned by `owner`.
  bool Create(QWidget* owner);

  void Show() override;
  void Hide() override;
  void SetText(const std::string& text) override;
  // The bar's bounds are 16-bit: the upper one is taken modulo 65536.
  void SetRange(std::uint64_t upper) override;
  // A position past the upper bound shows the bar full.
  void SetPos(std::uint64_t pos) override;
  // Paints now.
  void Repaint() override;

  QProgressBar* Bar() const { return m_bar; }
  std::uint16_t Upper() const { return m_upper; }

 protected:
  bool OnInitDialog() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QProgressBar* m_bar = nullptr;
  std::uint16_t m_upper = 100;
};

}  // namespace fendrill::ui
