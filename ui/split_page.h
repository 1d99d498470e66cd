// The split page: choose a file, give a piece size and unit, see how many
// pieces to expect, and cut the file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "box_prompter.h"
#include "file_service.h"
#include "layout_dialog.h"
#include "layouts.h"
#include "operation_runner.h"
#include "progress_dlg.h"

namespace fendrill::ui {

class CSplitPage : public CLayoutDialog {
 public:
  // The main window's file service, log and runner, for the page's life.
  CSplitPage(FileService& files, OperationLog& log, COperationRunner& runner);

  void OnBrowseSource();
  // The file at `fullPath` becomes the source, as if chosen in the chooser.
  void ChooseSource(const std::string& fullPath);
  // A file that could be split: it is there and is no folder.
  bool CanTake(const std::string& fullPath);
  void OnPieceSizeChanged();
  void OnStartSplit();

  CProgressDlg& ProgressWindow() { return m_progress; }
  bool HasSource() const { return m_fileSource != nullptr; }

 protected:
  bool OnInitDialog() override;
  void OnCommand(int id) override;
  void OnChange(int id) override;
  bool OnCanDropFile(const std::string& path) override { return CanTake(path); }
  void OnDropFile(const std::string& path) override;

 private:
  // Check boxes to members and back.
  void UpdateData(bool fromControls);

  FileService& m_files;
  OperationLog& m_log;
  COperationRunner& m_runner;
  bool m_bCreateBatch = false;
  bool m_bCreateRecovery = false;
  bool m_bShowProgress = true;
  std::unique_ptr<OpenFile> m_fileSource;
  std::string m_strSourceName;
  // The length of the source whose size the page shows, in bytes; 0 with none.
  std::uint64_t m_nShownSourceBytes = 0;
  CProgressDlg m_progress;
  CBoxPrompter m_prompter{*this};
};

}  // namespace fendrill::ui
