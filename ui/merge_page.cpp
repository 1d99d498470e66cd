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
  AcceptFileDrops([this](const QString& path) { return CanTake(path); },
                  [this](const QString& path) { RunHandler(this, [&] { OpenSet(path); }); });
  return true;
}

void CMergePage::UpdateData(bool fromControls) {
  if (fromControls) m_bShowProgress = m_ui.showProgress->isChecked();
  else m_ui.showProgress->setChecked(m_bShowProgress);
}

void CMergePage::OnOpenFirstPiece() {
  std::optional<QString> chosen = ChooseOpenFile(this, QStringLiteral("merge"), Q(texts::kMergeChooserFilter));
  if (!chosen) return;
  OpenSet(*chosen);
}

bool CMergePage::IsFirstPieceName(const QString& path) { return path.endsWith(QStringLiteral(".001")); }

bool CMergePage::CanTake(const QString& path) {
  const std::string p = ToUtf8(path);
  return IsFirstPieceName(path) && m_files.Exists(p) && !m_files.IsFolder(p);
}

void CMergePage::OpenSet(const QString& firstPiece) {
  // Discovery is quick and shows its results as it goes: it runs here.
  // The earlier set's piece is let go first, as a new choice replaces it.
  m_fileFirstPiece.reset();
  ReporterFor reporter(m_prompter);
  DiscoveryRequest request{.files = m_files, .chosenPath = ToUtf8(firstPiece), .reporter = reporter, .sink = *this};
  // A choice that did not open leaves the earlier set shown; it is no longer
  // held, and a merge asks for it to be opened again.
  if (auto info = DiscoverPieceSet(request)) m_set = std::move(info);
}

void CMergePage::TakeFirstPiece(std::unique_ptr<OpenFile> piece) { m_fileFirstPiece = std::move(piece); }

void CMergePage::ShowPath(const std::string& fullPath) {
  // From here on the page stands for this set, even if a later step of
  // discovery stops.
  m_set.reset();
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
  UpdateData(true);
  if (!m_set) {
    // Discovery stopped before it could say what the set is.
    m_prompter.Notify(std::string(texts::kMergeOpenAgain));
    return;
  }
  // Read on the window's thread; the worker touches no control.
  const std::string outputName = ToUtf8(m_ui.mergedName->text());
  const bool showProgress = m_bShowProgress;

  const OperationOutcome outcome = m_runner.Run(m_progress, m_prompter, m_log, [&](const WorkerSinks& sinks) {
    // The engine's request, on the worker.
    SilentProgress silent;
    ProgressOnDisplay shown(sinks.progress);
    ReporterFor reporter(sinks.prompter);
    MergeRequest request{
        .files = m_files,
        .set = *m_set,
        .outputName = outputName,
        .firstPiece = m_fileFirstPiece.get(),
        .progress = showProgress ? static_cast<ProgressSink&>(shown) : silent,
        .reporter = reporter,
        .log = sinks.log,
        .stop = sinks.stop,
    };
    return static_cast<OperationOutcome>(MergePieces(request));
  });
  if (outcome == OperationOutcome::Refused) {
    if (outcome.refusal == Refusal::EmptyName) m_ui.mergedName->setFocus();
    return;
  }
  m_fileFirstPiece.reset();
  m_set.reset();
  SetItemText(merge::kPath, QString());
  SetItemText(merge::kMergedName, QString());
  SetItemText(merge::kPieceCount, QStringLiteral("0"));
  SetItemText(merge::kMergedSize, QStringLiteral("0"));
  m_ui.start->setEnabled(false);
}

}  // namespace fendrill::ui
