// The log page: the operation log in a two-column list, for the life of the
// main window.
#pragma once

#include <QAction>
#include <QTreeWidget>

#include "interfaces.h"
#include "layout_dialog.h"
#include "layouts.h"

namespace fendrill::ui {

class CLogPage : public CLayoutDialog, public OperationLog {
  Q_OBJECT
 public:
  CLogPage();
  void Append(const std::string& timeText, const std::string& description) override;

  QTreeWidget* List() const { return m_list; }
  // The selected records as text: one line each, in the list's order, time
  // and description separated by a tab.
  QString SelectedText() const;
  // Puts SelectedText on the clipboard: the context menu's 复制 and Ctrl+C.
  void CopySelected();
  QAction* CopyAction() const { return m_copy; }
  // The cell's full text when its column cuts it off, else nothing: what the
  // tooltip shows there.
  QString CutText(const QPoint& viewportPos) const;
  int RecordCount() const { return m_nRecordCount; }

 protected:
  bool OnInitDialog() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QTreeWidget* m_list = nullptr;
  QAction* m_copy = nullptr;
  int m_nRecordCount = 0;
};

}  // namespace fendrill::ui
