// The progress window: one line of text and a bar, shown while an operation
// runs. The operation does not return to the event loop, so every change is
// painted at once by Repaint.
#pragma once

#include <QProgressBar>
#include <utility>

#include "file_service.h"
#include "interfaces.h"
#include "layout_dialog.h"

namespace fendrill::ui {

class CProgressDlg : public CLayoutDialog, public ProgressSink {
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
  void Repaint() override;

  // Runs an operation that reports here. When the file layer's error stops
  // it, the window is hidden before the error goes on to its box: with no
  // title bar and no button the user could not put it away.
  template <typename Operation>
  auto Run(Operation&& operation) {
    try {
      return std::forward<Operation>(operation)();
    } catch (const FileError&) {
      Hide();
      throw;
    }
  }

  QProgressBar* Bar() const;
  std::uint16_t Upper() const { return m_upper; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::uint16_t m_upper = 100;
};

}  // namespace fendrill::ui
