#include "split_page.h"

#include "file_chooser.h"
#include "handler.h"
#include "main_dlg.h"
#include "message_box.h"
#include "paths.h"
#include "split.h"
#include "text.h"
#include "ui_texts.h"

namespace fendrill::ui {

using namespace layouts;

CSplitPage::CSplitPage() : CLayoutDialog(kSplit) {}

bool CSplitPage::OnInitDialog() {
  ComboBox(kIdUnit)->setCurrentIndex(kUnitKB);
  m_progress.Create(this);
  UpdateData(false);

  connect(Button(kIdBrowse), &QPushButton::clicked, this, [this] { RunHandler(this, [this] { OnBrowseSource(); }); });
  connect(Button(kIdStart), &QPushButton::clicked, this, [this] { RunHandler(this, [this] { OnStartSplit(); }); });
  connect(Edit(kIdPieceSize), &QLineEdit::textChanged, this, [this] { OnPieceSizeChanged(); });
  connect(ComboBox(kIdUnit), &QComboBox::currentIndexChanged, this, [this] { OnPieceSizeChanged(); });
  return true;
}

void CSplitPage::UpdateData(bool fromControls) {
  if (fromControls) {
    m_bCreateBatch = IsChecked(kIdCreateBatch);
    m_bShowProgress = IsChecked(kIdShowProgress);
  } else {
    SetChecked(kIdCreateBatch, m_bCreateBatch);
    SetChecked(kIdShowProgress, m_bShowProgress);
  }
}

void CSplitPage::OnBrowseSource() {
  std::optional<QString> chosen = ChooseOpenFile(this);
  if (!chosen) return;
  const std::string path = ToUtf8(*chosen);
  m_strSourceName = BaseName(path);
  m_fileSource.reset();
  // The source is held by its full path: nothing here depends on the
  // process's current directory.
  m_fileSource = m_files.OpenReadExclusive(path);
  if (!m_fileSource) {
    ShowMessageBox(this, Q(texts::kSplitCannotOpenSource), ApplicationTitle(), BoxIcon::None);
    return;
  }
  SetItemText(kIdPath, Q(m_fileSource->FullPath()));
  SetItemText(kIdSourceSize, QString::number(m_fileSource->Length() >> 10));
  EnableItem(kIdStart, true);
  Edit(kIdPieceSize)->setFocus();
}

void CSplitPage::OnPieceSizeChanged() {
  std::uint32_t v = ReadPieceSizeField(ToUtf8(ItemText(kIdPieceSize)));
  if (v == 0) SetItemText(kIdExpectedCount, QStringLiteral("0"));
  // The expectation works on whole KB, in the field's own 32-bit arithmetic.
  switch (ComboBox(kIdUnit)->currentIndex()) {
    case kUnitMB: v = v * 1024u; break;
    case kUnitByte: v = v >> 10; break;
    default: break;
  }
  if (v == 0) return;
  const std::uint64_t s = ReadUnsignedField(ItemText(kIdSourceSize));
  const std::uint64_t count = s % v == 0 ? s / v : s / v + 1;
  SetItemText(kIdExpectedCount, QString::number(count));
}

void CSplitPage::OnStartSplit() {
  UpdateData(true);
  if (m_fileSource) m_strSourceTitle = m_fileSource->DisplayTitle();
  if (!m_fileSource) ThrowFileError(m_strSourceName, EBADF);
  SilentProgress silent;
  SplitRequest request{
      .files = m_files,
      .source = *m_fileSource,
      .sourceName = m_strSourceName,
      .sizeValue = ReadPieceSizeField(ToUtf8(ItemText(kIdPieceSize))),
      .unit = ComboBox(kIdUnit)->currentIndex(),
      .createBatch = m_bCreateBatch,
      .progress = m_bShowProgress ? static_cast<ProgressSink&>(m_progress) : silent,
      .prompter = m_prompter,
      .log = MainDlgOf(*this).LogPage(),
  };
  if (m_progress.Run([&] { return SplitFile(request); }) != OperationOutcome::Finished) return;
  // The split is done with the source: let it go.
  m_fileSource.reset();
  SetItemText(kIdPath, QString());
  SetItemText(kIdSourceSize, QStringLiteral("0"));
  SetItemText(kIdPieceSize, QStringLiteral("0"));
  SetItemText(kIdExpectedCount, QStringLiteral("0"));
  EnableItem(kIdStart, false);
}

}  // namespace fendrill::ui
