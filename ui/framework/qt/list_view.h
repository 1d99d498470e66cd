// A list view in report form: rows of cells under a header, whole rows
// selected. A cell its column cuts off shows its full text as a tooltip;
// 复制 (context menu, Ctrl+C) copies the selected rows.
#pragma once

#include <QAction>
#include <QTreeWidget>

namespace fendrill::ui {

class CListView : public QTreeWidget {
  Q_OBJECT
 public:
  explicit CListView(QWidget* parent);

  void InsertColumn(int column, const QString& heading, int width);
  void InsertRow(int row, const QStringList& cells);
  void EnableCopy(const QString& menuText);

  // The selected rows as text: one line each, in the list's order, cells
  // separated by a tab.
  QString SelectedText() const;
  void CopySelected();
  QAction* CopyAction() const { return m_copy; }
  // The cell's full text when its column cuts it off, else nothing: what the
  // tooltip shows there.
  QString CutText(const QPoint& viewportPos) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QAction* m_copy = nullptr;
};

}  // namespace fendrill::ui
