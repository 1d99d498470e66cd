// The progress window: one line of text and a bar, shown while an operation
// runs. It lives on the window's thread; an operation on the worker reaches
// it through the runner's adapters.
#pragma once

#include <cstdint>

#include "interfaces.h"
#include "progress_display.h"
#include "layout_dialog.h"
#include "layouts.h"

namespace fendrill::ui {

class CProgressDlg : public CLayoutDialog, public ProgressDisplay {
 public:
  CProgressDlg();
  // Makes the hidden window, owned by `owner` (if any).
  bool Create(CLayoutDialog* owner);

  void Show() override;
  void Hide() override;
  void SetText(const std::string& text) override;
  // The bar's bounds are 16-bit: the upper one is taken modulo 65536.
  void SetRange(std::uint64_t upper) override;
  // A position past the upper bound shows the bar full.
  void SetPos(std::uint64_t pos) override;
  // Paints now.
  void Repaint() override;

  std::uint16_t Upper() const { return m_upper; }

 protected:
  void OnPaint(CDC& dc) override;

 private:
  std::uint16_t m_upper = 100;
};

}  // namespace fendrill::ui
