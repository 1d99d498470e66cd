#include "log_page.h"

#include <QHeaderView>

#include "text.h"
#include "ui_texts.h"

namespace fendrill::ui {

namespace {
constexpr int kTimeColumnWidth = 150;
constexpr int kOperationColumnWidth = 260;
}  // namespace

CLogPage::CLogPage() : CLayoutDialog(layouts::kLog) {}

bool CLogPage::OnInitDialog() {
  m_list = ControlAs<QTreeWidget>(layouts::log::kList);
  QTreeWidget* list = m_list;
  list->setColumnCount(2);
  list->setHeaderLabels({Q(texts::kLogColumnTime), Q(texts::kLogColumnOperation)});
  list->headerItem()->setTextAlignment(0, Qt::AlignLeft | Qt::AlignVCenter);
  list->headerItem()->setTextAlignment(1, Qt::AlignLeft | Qt::AlignVCenter);
  list->header()->resizeSection(0, kTimeColumnWidth);
  list->header()->resizeSection(1, kOperationColumnWidth);
  m_nRecordCount = 0;
  return true;
}

void CLogPage::Append(const std::string& timeText, const std::string& description) {
  QTreeWidget* list = List();
  auto* row = new QTreeWidgetItem(QStringList{Q(timeText)});
  list->insertTopLevelItem(m_nRecordCount, row);
  list->topLevelItem(m_nRecordCount)->setText(1, Q(description));
  ++m_nRecordCount;
}

}  // namespace fendrill::ui
