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
  DiscoveryRequest request{m_files, ToUtf8(*chosen), m_fileFirstPiece, m_prompter, *this};
  if (auto info = DiscoverPieceSet(request)) m_nSize = info->total;
}

void CMergePage::ShowPath(const std::string& fullPath) {
  // From here on the page stands for this set, even if a later step of
  // discovery stops.
  m_strFirstPiecePath = fullPath;
  m_strFolder = FolderOf(fullPath);
  m_strPieceTitle = PieceTitleOf(fullPath);
  SetItemText(kIdPath, Q(fullPath));
}

void CMergePage::ShowCount(std::uint64_t count) {
  SetItemText(kIdPieceCountFound, QString::number(count));
  EnableItem(kIdStart, true);
}

void CMergePage::ShowTotal(std::uint64_t totalBytes) {
  m_nSize = totalBytes;
  SetItemText(kIdMergedSize, QString::number(totalBytes >> 10));
}

void CMergePage::ShowProposedName(const std::string& name) { SetItemText(kIdMergedName, Q(name)); }

void CMergePage::OnStartMerge() {
  const QString name = ItemText(kIdMergedName);
  if (name.isEmpty()) {
    m_prompter.Notify(std::string(texts::kMergeEmptyName));
    Edit(kIdMergedName)->setFocus();
    return;
  }
  UpdateData(true);
  MergeRequest request{
      m_files,
      ToUtf8(name),
      m_fileFirstPiece,
      m_strFirstPiecePath,
      m_strPieceTitle,
      m_strFolder,
      ReadUnsignedField(ItemText(kIdPieceCountFound)),
      m_bShowProgress,
      m_progress,
      m_prompter,
      MainDlgOf(*this).LogPage(),
  };
  if (m_progress.Run([&] { return MergePieces(request); }) != OperationOutcome::Finished) return;
  SetItemText(kIdPath, QString());
  SetItemText(kIdMergedName, QString());
  SetItemText(kIdPieceCountFound, QStringLiteral("0"));
  SetItemText(kIdMergedSize, QStringLiteral("0"));
  EnableItem(kIdStart, false);
}

}  // namespace fendrill::ui
