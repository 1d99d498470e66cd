#include "split_page.h"

#include "file_chooser.h"
#include "handler.h"
#include "message_box.h"
#include "paths.h"
#include "split.h"
#include "text.h"
#include "ui_texts.h"

namespace fendrill::ui {

using namespace layouts;

CSplitPage::CSplitPage(FileService& files, OperationLog& log, COperationRunner& runner)
    : CLayoutDialog(kSplit), m_files(files), m_log(log), m_runner(runner) {}

bool CSplitPage::OnInitDialog() {
  m_ui = SplitControls{
      .path = ControlAs<QLineEdit>(split::kPath),
      .browse = ControlAs<QPushButton>(split::kBrowse),
      .sourceSize = ControlAs<QLineEdit>(split::kSourceSize),
      .pieceSize = ControlAs<QLineEdit>(split::kPieceSize),
      .unit = ControlAs<QComboBox>(split::kUnit),
      .expectedCount = ControlAs<QLineEdit>(split::kExpectedCount),
      .start = ControlAs<QPushButton>(split::kStart),
      .showProgress = ControlAs<QCheckBox>(split::kShowProgress),
      .createBatch = ControlAs<QCheckBox>(split::kCreateBatch),
  };
  m_ui.unit->setCurrentIndex(kUnitKB);
  m_progress.Create(this);
  UpdateData(false);

  connect(m_ui.browse, &QPushButton::clicked, this, [this] { RunHandler(this, [this] { OnBrowseSource(); }); });
  connect(m_ui.start, &QPushButton::clicked, this, [this] { RunHandler(this, [this] { OnStartSplit(); }); });
  AcceptFileDrops([this](const QString& path) { return CanTake(path); },
                  [this](const QString& path) { RunHandler(this, [&] { ChooseSource(path); }); });
  connect(m_ui.pieceSize, &QLineEdit::textChanged, this, [this] { OnPieceSizeChanged(); });
  connect(m_ui.unit, &QComboBox::currentIndexChanged, this, [this] { OnPieceSizeChanged(); });
  return true;
}

void CSplitPage::UpdateData(bool fromControls) {
  if (fromControls) {
    m_bCreateBatch = m_ui.createBatch->isChecked();
    m_bShowProgress = m_ui.showProgress->isChecked();
  } else {
    m_ui.createBatch->setChecked(m_bCreateBatch);
    m_ui.showProgress->setChecked(m_bShowProgress);
  }
}

void CSplitPage::OnBrowseSource() {
  std::optional<QString> chosen = ChooseOpenFile(this, QStringLiteral("split"));
  if (!chosen) return;
  ChooseSource(*chosen);
}

bool CSplitPage::CanTake(const QString& path) {
  const std::string p = ToUtf8(path);
  return !p.empty() && m_files.Exists(p) && !m_files.IsFolder(p);
}

void CSplitPage::ChooseSource(const QString& fullPath) {
  const std::string path = ToUtf8(fullPath);
  m_strSourceName = BaseName(path);
  m_fileSource.reset();
  // The source is held by its full path: nothing here depends on the
  // process's current directory.
  m_fileSource = m_files.OpenReadExclusive(path);
  if (!m_fileSource) {
    ShowMessageBox(this, Q(texts::kSplitCannotOpenSource), ApplicationTitle(), BoxIcon::None);
    return;
  }
  SetItemText(split::kPath, Q(m_fileSource->FullPath()));
  SetItemText(split::kSourceSize, QString::number(m_fileSource->Length() >> 10));
  m_ui.start->setEnabled(true);
  m_ui.pieceSize->setFocus();
}

void CSplitPage::OnPieceSizeChanged() {
  std::uint32_t v = ReadPieceSizeField(ToUtf8(m_ui.pieceSize->text()));
  if (v == 0) SetItemText(split::kExpectedCount, QStringLiteral("0"));
  // The expectation works on whole KB, in the field's own 32-bit arithmetic.
  switch (m_ui.unit->currentIndex()) {
    case kUnitMB: v = v * 1024u; break;
    case kUnitByte: v = v >> 10; break;
    default: break;
  }
  if (v == 0) return;
  const std::uint64_t s = ReadUnsignedField(m_ui.sourceSize->text());
  const std::uint64_t count = s % v == 0 ? s / v : s / v + 1;
  SetItemText(split::kExpectedCount, QString::number(count));
}

void CSplitPage::OnStartSplit() {
  UpdateData(true);
  // Read on the window's thread; the worker touches no control.
  if (!m_fileSource) ThrowFileError(m_strSourceName, EBADF);
  const std::uint32_t sizeValue = ReadPieceSizeField(ToUtf8(m_ui.pieceSize->text()));
  const int unit = m_ui.unit->currentIndex();
  const bool showProgress = m_bShowProgress;

  const OperationOutcome outcome = m_runner.Run(m_progress, m_prompter, m_log, [&](const WorkerSinks& sinks) {
    // The engine's request, on the worker.
    SilentProgress silent;
    ProgressOnDisplay shown(sinks.progress);
    ReporterFor reporter(sinks.prompter);
    SplitRequest request{
        .files = m_files,
        .source = *m_fileSource,
        .sourceName = m_strSourceName,
        .pieceSize = PieceSizeBytes(sizeValue, unit),
        .createBatch = m_bCreateBatch,
        .progress = showProgress ? static_cast<ProgressSink&>(shown) : silent,
        .reporter = reporter,
        .log = sinks.log,
        .stop = sinks.stop,
    };
    return static_cast<OperationOutcome>(SplitFile(request));
  });
  if (outcome != OperationOutcome::Finished) return;

  // The split is done with the source: let it go.
  m_fileSource.reset();
  SetItemText(split::kPath, QString());
  SetItemText(split::kSourceSize, QStringLiteral("0"));
  SetItemText(split::kPieceSize, QStringLiteral("0"));
  SetItemText(split::kExpectedCount, QStringLiteral("0"));
  m_ui.start->setEnabled(false);
}

}  // namespace fendrill::ui
