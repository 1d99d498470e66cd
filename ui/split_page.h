// The split page: choose a file, give a piece size and unit, see how many
// pieces to expect, and cut the file.
#pragma once

#include <memory>
#include <string>

#include "box_prompter.h"
#include "file_service.h"
#include "layout_dialog.h"
#include "layouts.h"
#include "operation_runner.h"
#include "progress_dlg.h"

namespace fendrill::ui {

// The page's controls, bound once when the page is made.
struct SplitControls {
  QLineEdit* path = nullptr;
  QPushButton* browse = nullptr;
  QLineEdit* sourceSize = nullptr;
  QLineEdit* pieceSize = nullptr;
  QComboBox* unit = nullptr;
  QLineEdit* expectedCount = nullptr;
  QPushButton* start = nullptr;
  QCheckBox* showProgress = nullptr;
  QCheckBox* createBatch = nullptr;
};

class CSplitPage : public CLayoutDialog {
  Q_OBJECT
 public:
  // The main window's file service, log and runner, for the page's life.
  CSplitPage(FileService& files, OperationLog& log, COperationRunner& runner);

  void OnBrowseSource();
  // The file at `fullPath` becomes the source, as if chosen in the chooser.
  void ChooseSource(const QString& fullPath);
  // A file that could be split: it is there and is no folder.
  bool CanTake(const QString& fullPath);
  void OnPieceSizeChanged();
  void OnStartSplit();

  const SplitControls& Ui() const { return m_ui; }
  CProgressDlg& ProgressWindow() { return m_progress; }
  bool HasSource() const { return m_fileSource != nullptr; }

 protected:
  bool OnInitDialog() override;

 private:
  // Check boxes to members and back.
  void UpdateData(bool fromControls);

  FileService& m_files;
  OperationLog& m_log;
  COperationRunner& m_runner;
  SplitControls m_ui;
  bool m_bCreateBatch = false;
  bool m_bShowProgress = true;
  std::unique_ptr<OpenFile> m_fileSource;
  std::string m_strSourceName;
  CProgressDlg m_progress;
  CBoxPrompter m_prompter{*this};
};

}  // namespace fendrill::ui
