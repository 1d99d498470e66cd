// The log page: the operation log in a two-column list, for the life of the
// main window.
#pragma once

#include <QTreeWidget>

#include "interfaces.h"
#include "layout_dialog.h"

namespace fendrill::ui {

class CLogPage : public CLayoutDialog, public OperationLog {
  Q_OBJECT
 public:
  CLogPage();
  void Append(const std::string& timeText, const std::string& description) override;

  QTreeWidget* List() const { return m_list; }
  int RecordCount() const { return m_nRecordCount; }

 protected:
  bool OnInitDialog() override;

 private:
  QTreeWidget* m_list = nullptr;
  int m_nRecordCount = 0;
};

}  // namespace fendrill::ui
