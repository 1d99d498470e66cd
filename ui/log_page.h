// The log page: the operation log in a two-column list, for the life of the
// main window. The selected records can be copied (复制, Ctrl+C); a cell its
// column cuts off shows its whole text as a tooltip.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "interfaces.h"
#include "layout_dialog.h"
#include "layouts.h"

namespace fendrill::ui {

class CLogPage : public CLayoutDialog, public OperationLog {
 public:
  CLogPage();
  void Append(const std::string& timeText, const std::string& description) override;
  int RecordCount() const { return m_nRecordCount + static_cast<int>(m_early.size()); }

 protected:
  bool OnInitDialog() override;

 private:
  int m_nRecordCount = 0;
  // Records that came before the page was made, listed when it is.
  std::vector<std::pair<std::string, std::string>> m_early;
};

}  // namespace fendrill::ui
