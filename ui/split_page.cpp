#include "split_page.h"

#include <cerrno>

#include "file_chooser.h"
#include "handler.h"
#include "message_box.h"
#include "paths.h"
#include "split.h"
#include "ui_texts.h"

namespace fendrill::ui {

using namespace layouts;

CSplitPage::CSplitPage(FileService& files, OperationLog& log, COperationRunner& runner)
    : CLayoutDialog(kSplit), m_files(files), m_log(log), m_runner(runner) {}

bool CSplitPage::OnInitDialog() {
  SetCurSel(split::kUnit, kUnitKB);
  m_progress.Create(this);
  UpdateData(false);
  AcceptFileDrops();
  return true;
}

void CSplitPage::OnCommand(int id) {
  switch (id) {
    case split::kBrowse: RunHandler(this, [this] { OnBrowseSource(); }); break;
    case split::kStart: RunHandler(this, [this] { OnStartSplit(); }); break;
    default: break;
  }
}

void CSplitPage::OnChange(int id) {
  if (id == split::kPieceSize || id == split::kUnit) OnPieceSizeChanged();
}

void CSplitPage::OnDropFile(const std::string& path) {
  RunHandler(this, [&] { ChooseSource(path); });
}

void CSplitPage::UpdateData(bool fromControls) {
  if (fromControls) {
    m_bCreateBatch = IsChecked(split::kCreateBatch);
    m_bShowProgress = IsChecked(split::kShowProgress);
    m_bCreateRecovery = IsChecked(split::kCreateRecovery);
  } else {
    SetChecked(split::kCreateBatch, m_bCreateBatch);
    SetChecked(split::kShowProgress, m_bShowProgress);
    SetChecked(split::kCreateRecovery, m_bCreateRecovery);
  }
}

void CSplitPage::OnBrowseSource() {
  std::optional<std::string> chosen = ChooseOpenFile(this, "split");
  if (!chosen) return;
  ChooseSource(*chosen);
}

bool CSplitPage::CanTake(const std::string& path) {
  return !path.empty() && m_files.Exists(path) && !m_files.IsFolder(path);
}

void CSplitPage::ChooseSource(const std::string& path) {
  m_strSourceName = BaseName(path);
  m_fileSource.reset();
  // The source is held by its full path: nothing here depends on the
  // process's current directory.
  m_fileSource = m_files.OpenReadExclusive(path);
  if (!m_fileSource) {
    ShowMessageBox(this, texts::kSplitCannotOpenSource, ApplicationTitle(), BoxIcon::None);
    return;
  }
  SetItemText(split::kPath, m_fileSource->FullPath());
  m_nShownSourceBytes = m_fileSource->Length();
  SetItemText(split::kSourceSize, std::to_string(m_nShownSourceBytes >> 10));
  EnableItem(split::kStart, true);
  GotoDlgCtrl(split::kPieceSize);
}

void CSplitPage::OnPieceSizeChanged() {
  const std::uint32_t v = ReadPieceSizeField(GetItemText(split::kPieceSize));
  const std::uint64_t pieceSize = PieceSizeBytes(v, GetCurSel(split::kUnit));
  if (pieceSize == 0) {
    SetItemText(split::kExpectedCount, "0");
    return;
  }
  // The number the split writes: one piece per whole piece size, and the
  // short (or empty) last one. Worked out on the source's bytes as shown in
  // the size field, so that every unit, BYTE too, gives the real count.
  const std::uint64_t s = m_nShownSourceBytes;
  SetItemText(split::kExpectedCount, std::to_string(s == 0 ? 0 : s / pieceSize + 1));
}

void CSplitPage::OnStartSplit() {
  UpdateData(true);
  // Read on the window's thread; the worker touches no control.
  if (!m_fileSource) ThrowFileError(m_strSourceName, EBADF);
  const std::uint32_t sizeValue = ReadPieceSizeField(GetItemText(split::kPieceSize));
  const int unit = GetCurSel(split::kUnit);

  const std::optional<OperationOutcome> outcome = UnlessOutOfMemory(m_prompter, texts::kSplitNoMemory, [&] {
    return m_runner.RunShowing(m_progress, m_bShowProgress, m_prompter, m_log, [&](const EngineSinks& sinks) {
      SplitRequest request{
          .files = m_files,
          .source = *m_fileSource,
          .sourceName = m_strSourceName,
          .pieceSize = PieceSizeBytes(sizeValue, unit),
          .createBatch = m_bCreateBatch,
          // One recovery piece: any one lost or damaged piece comes back.
          .recovery = m_bCreateRecovery ? RecoveryRequest{RecoveryRequest::Pieces, 1} : RecoveryRequest{},
          .progress = sinks.progress,
          .reporter = sinks.reporter,
          .log = sinks.log,
          .stop = sinks.stop,
      };
      return static_cast<OperationOutcome>(SplitFile(request));
    });
  });
  if (!outcome || *outcome != OperationOutcome::Finished) return;

  // The split is done with the source: let it go.
  m_fileSource.reset();
  SetItemText(split::kPath, "");
  SetItemText(split::kSourceSize, "0");
  m_nShownSourceBytes = 0;
  SetItemText(split::kPieceSize, "0");
  SetItemText(split::kExpectedCount, "0");
  EnableItem(split::kStart, false);
}

}  // namespace fendrill::ui
