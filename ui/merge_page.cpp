#include "merge_page.h"

#include "handler.h"
#include "main_dlg.h"

namespace fendrill::ui {

using namespace layouts;

CMergePage::CMergePage() : CLayoutDialog(kMerge) {}

bool CMergePage::OnInitDialog() {
  m_progress.Create(this);
  UpdateData(false);
  connect(Button(kIdOpen), &QPushButton::clicked, this, [this] { RunHandler(this, [this] { OnOpenFirstPiece(); }); });
  connect(Button(kIdStart), &QPushButton::clicked, this, [this] { RunHandler(this, [this] { OnStartMerge(); }); });
  return true;
}

void CMergePage::UpdateData(bool fromControls) {
  if (fromControls) m_bShowProgress = IsChecked(kIdMergeShowProgress);
  else SetChecked(kIdMergeShowProgress, m_bShowProgress);
}

// Opening a piece set and merging come with the merge engine; until then the
// page stands in its layout and its start button stays disabled.
void CMergePage::OnOpenFirstPiece() {}

void CMergePage::OnStartMerge() {}

}  // namespace fendrill::ui
