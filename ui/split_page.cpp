#include "split_page.h"

#include <cerrno>
#include <charconv>

#include "file_chooser.h"
#include "handler.h"
#include "message_box.h"
#include "paths.h"
#include "split.h"
#include "ui_texts.h"

namespace fendrill::ui {

using namespace layouts;

namespace {

// A field that holds a decimal number we wrote; anything else reads as 0.
std::uint64_t ReadUnsignedField(const std::string& text) {
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() ? value : 0;
}

}  // namespace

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
  } else {
    SetChecked(split::kCreateBatch, m_bCreateBatch);
    SetChecked(split::kShowProgress, m_bShowProgress);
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
  SetItemText(split::kSourceSize, std::to_string(m_fileSource->Length() >> 10));
  EnableItem(split::kStart, true);
  GotoDlgCtrl(split::kPieceSize);
}

void CSplitPage::OnPieceSizeChanged() {
  std::uint32_t v = ReadPieceSizeField(GetItemText(split::kPieceSize));
  if (v == 0) SetItemText(split::kExpectedCount, "0");
  // The expectation works on whole KB, in the field's own 32-bit arithmetic.
  switch (GetCurSel(split::kUnit)) {
    case kUnitMB: v = v * 1024u; break;
    case kUnitByte: v = v >> 10; break;
    default: break;
  }
  if (v == 0) return;
  const std::uint64_t s = ReadUnsignedField(GetItemText(split::kSourceSize));
  const std::uint64_t count = s % v == 0 ? s / v : s / v + 1;
  SetItemText(split::kExpectedCount, std::to_string(count));
}

void CSplitPage::OnStartSplit() {
  UpdateData(true);
  // Read on the window's thread; the worker touches no control.
  if (!m_fileSource) ThrowFileError(m_strSourceName, EBADF);
  const std::uint32_t sizeValue = ReadPieceSizeField(GetItemText(split::kPieceSize));
  const int unit = GetCurSel(split::kUnit);

  const OperationOutcome outcome =
      m_runner.RunShowing(m_progress, m_bShowProgress, m_prompter, m_log, [&](const EngineSinks& sinks) {
        SplitRequest request{
            .files = m_files,
            .source = *m_fileSource,
            .sourceName = m_strSourceName,
            .pieceSize = PieceSizeBytes(sizeValue, unit),
            .createBatch = m_bCreateBatch,
            .progress = sinks.progress,
            .reporter = sinks.reporter,
            .log = sinks.log,
            .stop = sinks.stop,
        };
        return static_cast<OperationOutcome>(SplitFile(request));
      });
  if (outcome != OperationOutcome::Finished) return;

  // The split is done with the source: let it go.
  m_fileSource.reset();
  SetItemText(split::kPath, "");
  SetItemText(split::kSourceSize, "0");
  SetItemText(split::kPieceSize, "0");
  SetItemText(split::kExpectedCount, "0");
  EnableItem(split::kStart, false);
}

}  // namespace fendrill::ui
