/*
 * Sets up a flat, unsorted tree widget as a table and adds two services to it: copying the
 * selected rows as text, and tooltips for cut-off cells. Columns are inserted before the rows that
 * fill them. Copying is off until EnableCopy, which ties one action to both the shortcut and the
 * context menu; tooltips work from the start through an event filter on the viewport, where the
 * mouse events arrive.
 */
#include "list_view.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMenu>
#include <QToolTip>

namespace fendrill::ui {

namespace {
// Room the list leaves around a cell's text.
constexpr int kCellMargin = 8;
}  // namespace

CListView::CListView(QWidget* parent) : QTreeWidget(parent) {
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setSortingEnabled(false);
  setAllColumnsShowFocus(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setTextElideMode(Qt::ElideRight);
  setWordWrap(false);
  header()->setSectionsMovable(false);
  header()->setStretchLastSection(false);
  header()->setHighlightSections(false);
  setColumnCount(0);
  viewport()->installEventFilter(this);
}

void CListView::InsertColumn(int column, const QString& heading, int width) {
  // Grows the header as needed and never shrinks it: column 2 on an empty list makes three
  // columns.
  if (columnCount() <= column) setColumnCount(column + 1);
  headerItem()->setText(column, heading);
  headerItem()->setTextAlignment(column, Qt::AlignLeft | Qt::AlignVCenter);
  header()->resizeSection(column, width);
}

void CListView::InsertRow(int row, const QStringList& cells) {
  // value(0) yields an empty text for an empty list, where an index would be out of range.
  auto* item = new QTreeWidgetItem(QStringList{cells.value(0)});
  insertTopLevelItem(row, item);
  // The item is looked up again by its row, so row must lie between 0 and the number of rows
  // before the insertion.
  for (int i = 1; i < cells.size(); ++i) topLevelItem(row)->setText(i, cells[i]);
}

// Call it once per list: each call adds another action and another menu handler.
void CListView::EnableCopy(const QString& menuText) {
  m_copy = new QAction(menuText, this);
  m_copy->setShortcut(QKeySequence::Copy);
  // Limits the shortcut to when the list itself has the focus, so Ctrl+C in other fields keeps its
  // own meaning.
  m_copy->setShortcutContext(Qt::WidgetShortcut);
  addAction(m_copy);
  connect(m_copy, &QAction::triggered, this, &CListView::CopySelected);
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    m_copy->setEnabled(!selectedItems().isEmpty());
    QMenu menu(this);
    menu.addAction(m_copy);
    menu.exec(viewport()->mapToGlobal(at));
  });
}

QString CListView::SelectedText() const {
  QStringList lines;
  // Walks the rows instead of asking for selectedItems(), whose order need not be that of the
  // list.
  for (int i = 0; i < topLevelItemCount(); ++i) {
    const QTreeWidgetItem* row = topLevelItem(i);
    if (!row->isSelected()) continue;
    QStringList cells;
    for (int c = 0; c < columnCount(); ++c) cells << row->text(c);
    lines << cells.join(QLatin1Char('\t'));
  }
  return lines.join(QLatin1Char('\n'));
}

void CListView::CopySelected() {
  const QString text = SelectedText();
  if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}

QString CListView::CutText(const QPoint& viewportPos) const {
  const QModelIndex index = indexAt(viewportPos);
  if (!index.isValid()) return {};
  const QString text = index.data(Qt::DisplayRole).toString();
  // A 100 px column leaves 92 px for text, so a 95 px text counts as cut off.
  const int room = visualRect(index).width() - kCellMargin;
  return fontMetrics().horizontalAdvance(text) > room ? text : QString();
}

bool CListView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == viewport() && event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QString full = CutText(help->pos());
    if (full.isEmpty()) QToolTip::hideText();
    else QToolTip::showText(help->globalPos(), full, viewport());
    return true;
  }
  return QTreeWidget::eventFilter(watched, event);
}

}  // namespace fendrill::ui
