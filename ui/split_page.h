// The split page: choose a file, give a piece size and unit, see how many
// pieces to expect, and cut the file.
#pragma once

#include <memory>
#include <string>

#include "box_prompter.h"
#include "file_service.h"
#include "layout_dialog.h"
#include "progress_dlg.h"

namespace fendrill::ui {

class CSplitPage : public CLayoutDialog {
  Q_OBJECT
 public:
  CSplitPage();

  void OnBrowseSource();
  void OnPieceSizeChanged();
  void OnStartSplit();

  CProgressDlg& ProgressWindow() { return m_progress; }
  bool HasSource() const { return m_fileSource != nullptr; }

 protected:
  bool OnInitDialog() override;

 private:
  // Check boxes to members and back.
  void UpdateData(bool fromControls);

  PosixFileService m_files;
  bool m_bCreateBatch = false;
  bool m_bShowProgress = true;
  std::unique_ptr<OpenFile> m_fileSource;
  std::string m_strSourceName;
  std::string m_strSourceTitle;
  CProgressDlg m_progress;
  CBoxPrompter m_prompter{*this};
};

}  // namespace fendrill::ui
