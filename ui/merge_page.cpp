#include "merge_page.h"

#include "engine_texts.h"
#include "file_chooser.h"
#include "handler.h"
#include "text.h"
#include "ui_texts.h"

namespace fendrill::ui {

using namespace layouts;

CMergePage::CMergePage(FileService& files, OperationLog& log, COperationRunner& runner)
    : CLayoutDialog(kMerge), m_files(files), m_log(log), m_runner(runner) {}

bool CMergePage::OnInitDialog() {
  m_ui = MergeControls{
      .path = ControlAs<QLineEdit>(merge::kPath),
      .open = ControlAs<QPushButton>(merge::kOpen),
      .pieceCount = ControlAs<QLineEdit>(merge::kPieceCount),
      .showProgress = ControlAs<QCheckBox>(merge::kShowProgress),
      .mergedName = ControlAs<QLineEdit>(merge::kMergedName),
      .start = ControlAs<QPushButton>(merge::kStart),
      .mergedSize = ControlAs<QLineEdit>(merge::kMergedSize),
  };
  m_progress.Create(this);
  UpdateData(false);
  connect(m_ui.open, &QPushButton::clicked, this, [this] { RunHandler(this, [this] { OnOpenFirstPiece(); }); });
  connect(m_ui.start, &QPushButton::clicked, this, [this] { RunHandler(this, [this] { OnStartMerge(); }); });
  return true;
}

void CMergePage::UpdateData(bool fromControls) {
  if (fromControls) m_bShowProgress = m_ui.showProgress->isChecked();
  else m_ui.showProgress->setChecked(m_bShowProgress);
}

void CMergePage::OnOpenFirstPiece() {
  std::optional<QString> chosen = ChooseOpenFile(this, Q(texts::kMergeChooserFilter));
  if (!chosen) return;
  // Discovery is quick and shows its results as it goes: it runs here.
  DiscoveryRequest request{m_files, ToUtf8(*chosen), m_fileFirstPiece, m_prompter, *this};
  DiscoverPieceSet(request);
}

void CMergePage::ShowPath(const std::string& fullPath) {
  // From here on the page stands for this set, even if a later step of
  // discovery stops.
  m_strFirstPiecePath = fullPath;
  m_strFolder = FolderOf(fullPath);
  m_strPieceTitle = PieceTitleOf(fullPath);
  SetItemText(merge::kPath, Q(fullPath));
}

void CMergePage::ShowCount(std::uint64_t count) {
  SetItemText(merge::kPieceCount, QString::number(count));
  m_ui.start->setEnabled(true);
}

void CMergePage::ShowTotal(std::uint64_t totalBytes) {
  SetItemText(merge::kMergedSize, QString::number(totalBytes >> 10));
}

void CMergePage::ShowProposedName(const std::string& name) { SetItemText(merge::kMergedName, Q(name)); }

void CMergePage::OnStartMerge() {
  const QString name = m_ui.mergedName->text();
  if (name.isEmpty()) {
    m_prompter.Notify(std::string(texts::kMergeEmptyName));
    m_ui.mergedName->setFocus();
    return;
  }
  UpdateData(true);
  // Read on the window's thread; the worker touches no control.
  const std::uint64_t count = ReadUnsignedField(m_ui.pieceCount->text());

  const OperationOutcome outcome = m_runner.Run(m_progress, m_prompter, m_log, [&](const WorkerSinks& sinks) {
    // The engine's request, on the worker.
    MergeRequest request{
        m_files,
        ToUtf8(name),
        m_fileFirstPiece,
        m_strFirstPiecePath,
        m_strPieceTitle,
        m_strFolder,
        count,
        m_bShowProgress,
        sinks.progress,
        sinks.prompter,
        sinks.log,
    };
    return MergePieces(request);
  });
  if (outcome != OperationOutcome::Finished) return;

  SetItemText(merge::kPath, QString());
  SetItemText(merge::kMergedName, QString());
  SetItemText(merge::kPieceCount, QStringLiteral("0"));
  SetItemText(merge::kMergedSize, QStringLiteral("0"));
  m_ui.start->setEnabled(false);
}

}  // namespace fendrill::ui
