// The log page: the operation log in a two-column list, for the life of the
// main window. The selected records can be copied (复制, Ctrl+C); a cell its
// column cuts off shows its whole text as a tooltip.
#pragma once

#include "interfaces.h"
#include "layout_dialog.h"
#include "layouts.h"

namespace fendrill::ui {

class CLogPage : public CLayoutDialog, public OperationLog {
 public:
  CLogPage();
  void Append(const std::string& timeText, const std::string& description) override;
  int RecordCount() const { return m_nRecordCount; }

 protected:
  bool OnInitDialog() override;

 private:
  int m_nRecordCount = 0;
};

}  // namespace fendrill::ui
