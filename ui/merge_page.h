// The merge page: open the first piece of a piece set, see what was found,
// name the merged file and join the pieces.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "box_prompter.h"
#include "file_service.h"
#include "layout_dialog.h"
#include "progress_dlg.h"

namespace fendrill::ui {

class CMergePage : public CLayoutDialog {
  Q_OBJECT
 public:
  CMergePage();

  void OnOpenFirstPiece();
  void OnStartMerge();

  CProgressDlg& ProgressWindow() { return m_progress; }

 protected:
  bool OnInitDialog() override;

 private:
  void UpdateData(bool fromControls);

  PosixFileService m_files;
  bool m_bShowProgress = true;
  std::unique_ptr<OpenFile> m_fileFirstPiece;
  std::string m_strPieceTitle;
  std::uint64_t m_nSize = 0;
  CProgressDlg m_progress;
  CBoxPrompter m_prompter{*this};
};

}  // namespace fendrill::ui
