// The merge page: open the first piece of a piece set, see what was found,
// name the merged file and join the pieces.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "box_prompter.h"
#include "file_service.h"
#include "layout_dialog.h"
#include "layouts.h"
#include "merge.h"
#include "operation_runner.h"
#include "progress_dlg.h"

namespace fendrill::ui {

class CMergePage : public CLayoutDialog, private DiscoverySink {
 public:
  // The main window's file service, log and runner, for the page's life.
  CMergePage(FileService& files, OperationLog& log, COperationRunner& runner);

  void OnOpenFirstPiece();
  // Opens the set of the piece at `fullPath`, as if chosen in the chooser.
  void OpenSet(const std::string& fullPath);
  // A first piece: its name ends in .001, it is there and is no folder.
  bool CanTake(const std::string& fullPath);
  static bool IsFirstPieceName(const std::string& path);
  void OnStartMerge();

  CProgressDlg& ProgressWindow() { return m_progress; }
  bool HasFirstPiece() const { return m_fileFirstPiece != nullptr; }

 protected:
  bool OnInitDialog() override;
  void OnCommand(int id) override;
  bool OnCanDropFile(const std::string& path) override { return CanTake(path); }
  void OnDropFile(const std::string& path) override;

 private:
  void UpdateData(bool fromControls);

  // Discovery's results, each shown as soon as it is known.
  void TakeFirstPiece(std::unique_ptr<OpenFile> piece) override;
  void ShowPath(const std::string& fullPath) override;
  void ShowCount(std::uint64_t count) override;
  void ShowTotal(std::uint64_t totalBytes) override;
  void ShowProposedName(const std::string& name) override;

  FileService& m_files;
  OperationLog& m_log;
  COperationRunner& m_runner;
  bool m_bShowProgress = true;
  std::unique_ptr<OpenFile> m_fileFirstPiece;
  // What discovery found for the shown set.
  std::optional<PieceSetInfo> m_set;
  CProgressDlg m_progress;
  CBoxPrompter m_prompter{*this};
};

}  // namespace fendrill::ui
