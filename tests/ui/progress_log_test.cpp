// The progress window as the engine's progress sink, and the log page as its
// operation log.
#include <gtest/gtest.h>

#include <QEvent>
#include <QHeaderView>
#include <QTest>
#include <QTreeWidget>

#include "layouts.h"
#include "operation_log.h"
#include "ui_test_support.h"

namespace fendrill::test {
namespace {

using namespace layouts;

// Drives the progress window and the log page by direct calls on the real main window and reads
// the results back from the Qt widgets. A range and a position go in as 64-bit numbers and reach
// the bar cut down to what it can show; label and bar are then captured as one string at each
// paint. Log records go in as a time and a description and come out as tree rows. The main window
// has to be created first, since both parts are reached through it.
TEST(ProgressWindow, RangePositionTextAndPaint) {
  ui::CMainDlg dlg;
  dlg.CreateTopLevel();
  W(dlg)->show();
  ui::CProgressDlg& progress = dlg.SplitPage().ProgressWindow();
  EXPECT_FALSE(W(progress)->isVisible());
  progress.Show();
  EXPECT_TRUE(W(progress)->isVisible());

  // Only the low 16 bits of the range survive: 65543 becomes 7 and 200000 becomes 200000 - 3 *
  // 65536 = 3392.
  struct Row {
    std::uint64_t upper;
    int shownUpper;
  } ranges[] = {{5, 5}, {65535, 65535}, {65536 + 7, 7}, {200000, 200000 % 65536}};
  for (const Row& r : ranges) {
    progress.SetRange(r.upper);
    EXPECT_EQ(progress.Upper(), r.shownUpper) << r.upper;
    EXPECT_EQ(Item<QProgressBar>(progress, progress::kBar)->maximum(), r.shownUpper) << r.upper;
  }

  progress.SetRange(5);
  // A position past the range stops at the range. The low 16 bits of 1 << 40 are zero, so cutting
  // it down before the comparison would give 0 and not 5.
  struct Pos {
    std::uint64_t pos;
    int shown;
  } positions[] = {{0, 0}, {1, 1}, {5, 5}, {6, 5}, {1ull << 40, 5}};
  for (const Pos& p : positions) {
    progress.SetPos(p.pos);
    EXPECT_EQ(Item<QProgressBar>(progress, progress::kBar)->value(), p.shown) << p.pos;
  }
  // A range of 0 ... 0: empty, then full past it.
  progress.SetRange(65536);
  progress.SetPos(0);
  EXPECT_EQ(Item<QProgressBar>(progress, progress::kBar)->value(), Item<QProgressBar>(progress, progress::kBar)->minimum());
  progress.SetPos(1);
  EXPECT_EQ(Item<QProgressBar>(progress, progress::kBar)->value(), Item<QProgressBar>(progress, progress::kBar)->maximum());

  // Once the window is up, Repaint paints there and then.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(W(progress)));
  // The watch starts after the window is exposed, and no event loop runs between Repaint and the
  // checks, so the paint must happen inside the call.
  ProgressWatch paints(progress);
  progress.SetRange(5);
  progress.SetPos(3);
  progress.SetText("正在分割生成 a.003");
  progress.Repaint();
  ASSERT_FALSE(paints.seen.empty());
  EXPECT_EQ(paints.seen.back(), "正在分割生成 a.003 @3/5");
  // And again at the next step.
  const std::size_t before = paints.seen.size();
  progress.SetPos(4);
  progress.Repaint();
  ASSERT_GT(paints.seen.size(), before);
  EXPECT_EQ(paints.seen.back(), "正在分割生成 a.003 @4/5");
  EXPECT_EQ(Text(progress, progress::kText), QString::fromUtf8("正在分割生成 a.003"));
  progress.Hide();
  EXPECT_FALSE(W(progress)->isVisible());
}

TEST(LogPage, ColumnsAndRecords) {
  ui::CMainDlg dlg;
  dlg.CreateTopLevel();
  W(dlg)->show();
  ui::CLogPage& log = dlg.LogPage();
  QTreeWidget* list = LogList(dlg);
  ASSERT_EQ(list->columnCount(), 2);
  EXPECT_EQ(list->headerItem()->text(0), QString::fromUtf8("时间"));
  EXPECT_EQ(list->headerItem()->text(1), QString::fromUtf8("操作"));
  EXPECT_EQ(list->columnWidth(0), 150);
  EXPECT_EQ(list->columnWidth(1), 260);
  // Fixed headers and no sorting keep the rows in the order they were appended.
  EXPECT_FALSE(list->header()->sectionsClickable());
  EXPECT_FALSE(list->isSortingEnabled());
  EXPECT_EQ(log.RecordCount(), 0);

  // Rows come in while the page is hidden, in the order they are made.
  ASSERT_FALSE(W(log)->isVisible());
  const std::string split = SplitRecordDescription("/home/u/report.doc", 3);
  const std::string merge = MergeRecordDescription("report.doc", "/home/u/report.doc子文件/report.doc");
  log.Append("2004年01月09日07:05:03", split);
  log.Append("2004年01月09日07:06:00", merge);
  ASSERT_EQ(list->topLevelItemCount(), 2);
  EXPECT_EQ(log.RecordCount(), 2);
  EXPECT_EQ(list->topLevelItem(0)->text(0), QString::fromUtf8("2004年01月09日07:05:03"));
  EXPECT_EQ(list->topLevelItem(0)->text(1), QS(split));
  EXPECT_TRUE(list->topLevelItem(0)->text(1).contains('\t'));
  // Comparing with the helper's result alone would let a change in its wording through, so the
  // literal fixes the text, tab included.
  EXPECT_EQ(list->topLevelItem(0)->text(1), QString::fromUtf8("分割/home/u/report.doc\t生成子文件3个"));
  EXPECT_EQ(list->topLevelItem(1)->text(0), QString::fromUtf8("2004年01月09日07:06:00"));
  EXPECT_EQ(list->topLevelItem(1)->text(1), QS(merge));
  // The tab stays inside its cell: no third column appears.
  EXPECT_EQ(list->columnCount(), 2);
  EXPECT_TRUE(list->topLevelItem(1)->text(2).isEmpty());
}

}  // namespace
}  // namespace fendrill::test
