#include "merge_page.h"

#include "engine_texts.h"
#include "file_chooser.h"
#include "handler.h"
#include "main_dlg.h"
#include "text.h"
#include "ui_texts.h"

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

void CMergePage::OnOpenFirstPiece() {
  std::optional<QString> chosen = ChooseOpenFile(this, Q(texts::kMergeChooserFilter));
  if (!chosen) return;
  // The earlier set's piece is let go first, as a new choice replaces it.
  m_fileFirstPiece.reset();
  DiscoveryRequest request{.files = m_files, .chosenPath = ToUtf8(*chosen), .prompter = m_prompter, .sink = *this};
  // A choice that did not open leaves the earlier set shown; it is no longer
  // held, and a merge asks for it to be opened again.
  if (auto info = DiscoverPieceSet(request)) m_set = std::move(info);
}

void CMergePage::TakeFirstPiece(std::unique_ptr<OpenFile> piece) { m_fileFirstPiece = std::move(piece); }

void CMergePage::ShowPath(const std::string& fullPath) {
  // From here on the page stands for this set, even if a later step of
  // discovery stops.
  m_set.reset();
  SetItemText(kIdPath, Q(fullPath));
}

void CMergePage::ShowCount(std::uint64_t count) {
  SetItemText(kIdPieceCountFound, QString::number(count));
  EnableItem(kIdStart, true);
}

void CMergePage::ShowTotal(std::uint64_t totalBytes) {
  SetItemText(kIdMergedSize, QString::number(totalBytes >> 10));
}

void CMergePage::ShowProposedName(const std::string& name) { SetItemText(kIdMergedName, Q(name)); }

void CMergePage::OnStartMerge() {
  UpdateData(true);
  if (!m_set) {
    // Discovery stopped before it could say what the set is.
    m_prompter.Notify(std::string(texts::kMergeOpenAgain));
    return;
  }
  SilentProgress silent;
  MergeRequest request{
      .files = m_files,
      .set = *m_set,
      .outputName = ToUtf8(ItemText(kIdMergedName)),
      .firstPiece = m_fileFirstPiece.get(),
      .progress = m_bShowProgress ? static_cast<ProgressSink&>(m_progress) : silent,
      .prompter = m_prompter,
      .log = MainDlgOf(*this).LogPage(),
  };
  const MergeOutcome outcome = m_progress.Run([&] { return MergePieces(request); });
  if (outcome == OperationOutcome::Refused) {
    if (outcome.refusal == Refusal::EmptyName) Edit(kIdMergedName)->setFocus();
    return;
  }
  m_fileFirstPiece.reset();
  m_set.reset();
  SetItemText(kIdPath, QString());
  SetItemText(kIdMergedName, QString());
  SetItemText(kIdPieceCountFound, QStringLiteral("0"));
  SetItemText(kIdMergedSize, QStringLiteral("0"));
  EnableItem(kIdStart, false);
}

}  // namespace fendrill::ui
