/*
 * Turns log records into list rows, oldest first; those held back in m_early go through the same
 * Append once OnInitDialog has set up the columns.
 */
#include "log_page.h"

#include "ui_texts.h"

namespace fendrill::ui {

using namespace layouts;

namespace {
constexpr int kTimeColumnWidth = 150;
constexpr int kOperationColumnWidth = 260;
}  // namespace

CLogPage::CLogPage() : CLayoutDialog(kLog) {}

bool CLogPage::OnInitDialog() {
  InsertColumn(log::kList, 0, texts::kLogColumnTime, kTimeColumnWidth);
  InsertColumn(log::kList, 1, texts::kLogColumnOperation, kOperationColumnWidth);
  SetAccessibleName(log::kList, texts::kAccLogList);
  EnableRowCopy(log::kList, texts::kLogCopy);
  m_nRecordCount = 0;
  // The control must exist by now, or Append would grow m_early during this loop.
  for (const auto& [timeText, description] : m_early) Append(timeText, description);
  // RecordCount adds m_early's size, so leftovers would count twice.
  m_early.clear();
  return true;
}

void CLogPage::Append(const std::string& timeText, const std::string& description) {
  // The page is made when first shown: until then its records wait.
  if (!HasControl(log::kList)) {
    m_early.emplace_back(timeText, description);
    return;
  }
  // The count is also the next free row index: after two rows, 2.
  InsertRow(log::kList, m_nRecordCount, {timeText, description});
  ++m_nRecordCount;
}

}  // namespace fendrill::ui
