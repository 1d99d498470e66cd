#include "log_page.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMenu>
#include <QToolTip>

#include "text.h"
#include "ui_texts.h"

namespace fendrill::ui {

namespace {
constexpr int kTimeColumnWidth = 150;
constexpr int kOperationColumnWidth = 260;
// Room the list leaves around a cell's text.
constexpr int kCellMargin = 8;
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
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list->setAccessibleName(Q(texts::kAccLogList));
  list->viewport()->installEventFilter(this);

  m_copy = new QAction(Q(texts::kLogCopy), list);
  m_copy->setShortcut(QKeySequence::Copy);
  m_copy->setShortcutContext(Qt::WidgetShortcut);
  list->addAction(m_copy);
  connect(m_copy, &QAction::triggered, this, &CLogPage::CopySelected);
  list->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    m_copy->setEnabled(!m_list->selectedItems().isEmpty());
    QMenu menu(m_list);
    menu.addAction(m_copy);
    menu.exec(m_list->viewport()->mapToGlobal(at));
  });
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

QString CLogPage::SelectedText() const {
  QStringList lines;
  for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* row = m_list->topLevelItem(i);
    if (row->isSelected()) lines << row->text(0) + QLatin1Char('\t') + row->text(1);
  }
  return lines.join(QLatin1Char('\n'));
}

void CLogPage::CopySelected() {
  const QString text = SelectedText();
  if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}

QString CLogPage::CutText(const QPoint& viewportPos) const {
  const QModelIndex index = m_list->indexAt(viewportPos);
  if (!index.isValid()) return {};
  const QString text = index.data(Qt::DisplayRole).toString();
  const int room = m_list->visualRect(index).width() - kCellMargin;
  return m_list->fontMetrics().horizontalAdvance(text) > room ? text : QString();
}

bool CLogPage::eventFilter(QObject* watched, QEvent* event) {
  if (m_list && watched == m_list->viewport() && event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QString full = CutText(help->pos());
    if (full.isEmpty()) QToolTip::hideText();
    else QToolTip::showText(help->globalPos(), full, m_list->viewport());
    return true;
  }
  return CLayoutDialog::eventFilter(watched, event);
}

}  // namespace fendrill::ui
