// The layouts as built: controls at their pixel rectangles, their texts and
// styles, the keyboard order, and the dialog font.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QProgressBar>
#include <QTest>
#include <QTreeWidget>

#include "dialog_units.h"
#include "font.h"
#include "layouts.h"
#include "ui_test_support.h"

namespace fendrill::testing {
namespace {

using namespace layouts;

TEST(DialogUnits, FixedBaseUnits) {
  struct Row {
    int du, x, y;
  } rows[] = {{0, 0, 0}, {1, 2, 2}, {2, 3, 3}, {3, 5, 5}, {4, 6, 6}, {15, 23, 23}, {291, 437, 437}, {298, 447, 447},
              {184, 276, 276}, {134, 201, 201}};
  for (const Row& r : rows) {
    EXPECT_EQ(ui::DuToPxX(r.du), r.x) << r.du;
    EXPECT_EQ(ui::DuToPxY(r.du), r.y) << r.du;
  }
}

TEST(DialogFont, SongNinePointResolvesToAChineseFontAtTwelvePixels) {
  const QFont font = ui::DialogFont();
  EXPECT_EQ(font.family(), QString::fromUtf8("宋体"));
  const QFontInfo info(font);
  EXPECT_EQ(info.pixelSize(), 12);
  EXPECT_TRUE(QFontDatabase::writingSystems(info.family()).contains(QFontDatabase::SimplifiedChinese))
      << info.family().toStdString();
  if (QFontDatabase::families().contains("AR PL UMing CN")) {
    EXPECT_TRUE(info.family().startsWith("AR PL UMing"));
  }
  // Every character of the interface has a glyph in it.
  const QFontMetrics metrics(font);
  for (QChar c : QString::fromUtf8("分割文件合并操作日志关于本软件浏览开始显示进度创建自个数大小")) {
    EXPECT_TRUE(metrics.inFont(c)) << static_cast<int>(c.unicode());
  }
}

struct Place {
  int layout;
  int control;
  QRect px;
};

// Worked out by hand from the layouts: x px = round(x * 6 / 4), y px =
// round(y * 12 / 8).
const Place kPlaces[] = {
    {kMainLayout, kIdTabStrip, {5, 24, 390, 23}},
    {kMainLayout, kIdBanner, {26, 260, 392, 12}},
    {kSplitLayout, kIdPath, {78, 11, 279, 21}},
    {kSplitLayout, kIdBrowse, {362, 11, 65, 21}},
    {kSplitLayout, kIdSourceSize, {78, 42, 138, 21}},
    {kSplitLayout, kIdPieceSize, {77, 72, 92, 20}},
    {kSplitLayout, kIdUnit, {170, 72, 45, 20}},
    {kSplitLayout, kIdExpectedCount, {78, 102, 138, 21}},
    {kSplitLayout, kIdStart, {318, 59, 108, 26}},
    {kSplitLayout, kIdShowProgress, {320, 95, 90, 14}},
    {kSplitLayout, kIdCreateBatch, {321, 116, 105, 14}},
    {kMergeLayout, kIdPath, {89, 12, 263, 21}},
    {kMergeLayout, kIdOpen, {356, 11, 69, 23}},
    {kMergeLayout, kIdPieceCountFound, {89, 41, 117, 21}},
    {kMergeLayout, kIdMergeShowProgress, {285, 54, 95, 17}},
    {kMergeLayout, kIdMergedName, {89, 71, 117, 21}},
    {kMergeLayout, kIdStart, {285, 89, 104, 29}},
    {kMergeLayout, kIdMergedSize, {89, 104, 117, 21}},
    {kProgressLayout, kIdProgressText, {11, 9, 245, 12}},
    {kProgressLayout, kIdProgressBar, {11, 30, 260, 17}},
    {kLogLayout, kIdLogList, {9, 9, 416, 182}},
};

class Layouts : public ::testing::Test {
 protected:
  void SetUp() override {
    dlg.CreateTopLevel();
    dlg.show();
  }
  ui::CLayoutDialog& Dialog(int layout) {
    switch (layout) {
      case kMainLayout: return dlg;
      case kSplitLayout: return dlg.SplitPage();
      case kMergeLayout: return dlg.MergePage();
      case kLogLayout: return dlg.LogPage();
      case kAboutLayout: return dlg.AboutPage();
      case kProgressLayout: return dlg.SplitPage().ProgressWindow();
    }
    throw std::logic_error("no such layout");
  }
  ui::CMainDlg dlg;
};

TEST_F(Layouts, ControlsAtTheirPixelRectangles) {
  for (const Place& p : kPlaces) {
    QWidget* w = Dialog(p.layout).Control(p.control);
    ASSERT_NE(w, nullptr) << p.layout << "/" << p.control;
    EXPECT_EQ(w->geometry(), p.px) << p.layout << "/" << p.control;
  }
  EXPECT_EQ(dlg.MergePage().ProgressWindow().size(), QSize(281, 66));
  EXPECT_EQ(dlg.MergePage().ProgressWindow().Control(kIdProgressBar)->geometry(), QRect(11, 30, 260, 17));
}

TEST_F(Layouts, SplitPageAsLaidOut) {
  auto& page = dlg.SplitPage();
  EXPECT_TRUE(page.Edit(kIdPath)->isReadOnly());
  EXPECT_TRUE(page.Edit(kIdSourceSize)->isReadOnly());
  EXPECT_TRUE(page.Edit(kIdExpectedCount)->isReadOnly());
  EXPECT_FALSE(page.Edit(kIdPieceSize)->isReadOnly());
  EXPECT_TRUE(page.Edit(kIdSourceSize)->alignment() & Qt::AlignRight);
  EXPECT_TRUE(page.Edit(kIdPieceSize)->alignment() & Qt::AlignRight);
  EXPECT_EQ(page.Button(kIdBrowse)->text(), QString::fromUtf8("浏览(&B)"));
  EXPECT_EQ(page.Button(kIdStart)->text(), QString::fromUtf8("开始分割"));
  EXPECT_FALSE(page.Button(kIdStart)->isEnabled());
  EXPECT_TRUE(page.Button(kIdStart)->isDefault());
  EXPECT_EQ(page.CheckBox(kIdShowProgress)->text(), QString::fromUtf8("显示分割进度"));
  EXPECT_EQ(page.CheckBox(kIdCreateBatch)->text(), QString::fromUtf8("创建自合并文件"));
  EXPECT_TRUE(page.IsChecked(kIdShowProgress));
  EXPECT_FALSE(page.IsChecked(kIdCreateBatch));
  QComboBox* unit = page.ComboBox(kIdUnit);
  ASSERT_EQ(unit->count(), 3);
  EXPECT_EQ(unit->itemText(0), "KB");
  EXPECT_EQ(unit->itemText(1), "MB");
  EXPECT_EQ(unit->itemText(2), "BYTE");
  EXPECT_EQ(unit->currentIndex(), 0);
  EXPECT_FALSE(unit->isEditable());

  // Only digits go into the piece size.
  page.Edit(kIdPieceSize)->setFocus();
  QTest::keyClicks(page.Edit(kIdPieceSize), "1a2-3 ");
  EXPECT_EQ(page.ItemText(kIdPieceSize), "123");

  // The labels, in their places and words.
  std::vector<QString> labels;
  for (QWidget* w : page.Controls())
    if (auto* l = qobject_cast<ui::CStaticText*>(w)) labels.push_back(l->text());
  ASSERT_EQ(labels.size(), 6u);
  EXPECT_EQ(labels[0], QString::fromUtf8("选择文件"));
  EXPECT_EQ(labels[2], "KB");
  EXPECT_EQ(labels[5].split('\n').size(), 3);
  EXPECT_TRUE(labels[5].split('\n')[2].startsWith(QString::fromUtf8("3.自合并文件扩展名为bat")));
}

// The keyboard's way through a page: its numbered controls in order.
std::vector<int> KeyboardOrder(ui::CLayoutDialog& page, int first) {
  std::map<QWidget*, int> ids;
  for (int id = 1024; id <= 1040; ++id)
    if (QWidget* w = page.Control(id)) ids[w] = id;
  std::vector<int> order;
  QWidget* w = page.Control(first);
  do {
    if (ids.count(w) && (w->focusPolicy() & Qt::TabFocus)) order.push_back(ids[w]);
    w = w->nextInFocusChain();
  } while (w != page.Control(first) && order.size() < 20);
  return order;
}

TEST_F(Layouts, KeyboardOrder) {
  EXPECT_EQ(KeyboardOrder(dlg.SplitPage(), kIdPath),
            (std::vector<int>{1024, 1028, 1029, 1030, 1031, 1032, 1027, 1025, 1033}));
  EXPECT_EQ(KeyboardOrder(dlg.MergePage(), kIdPath), (std::vector<int>{1024, 1025, 1028, 1032, 1029, 1031, 1027}));
  for (QWidget* w : dlg.SplitPage().Controls()) {
    if (qobject_cast<ui::CStaticText*>(w) || qobject_cast<QGroupBox*>(w)) {
      EXPECT_EQ(w->focusPolicy(), Qt::NoFocus);
    }
  }
}

TEST_F(Layouts, MergePageAsLaidOut) {
  auto& page = dlg.MergePage();
  EXPECT_EQ(page.Button(kIdOpen)->text(), QString::fromUtf8("打开(&O)"));
  EXPECT_EQ(page.Button(kIdStart)->text(), QString::fromUtf8("开始合并"));
  EXPECT_FALSE(page.Button(kIdStart)->isEnabled());
  EXPECT_TRUE(page.IsChecked(kIdMergeShowProgress));
  EXPECT_FALSE(page.Edit(kIdMergedName)->isReadOnly());
  EXPECT_TRUE(page.Edit(kIdPath)->isReadOnly());
  EXPECT_TRUE(page.Edit(kIdMergedSize)->alignment() & Qt::AlignRight);
  std::vector<QString> labels;
  for (QWidget* w : page.Controls())
    if (auto* l = qobject_cast<ui::CStaticText*>(w)) labels.push_back(l->text());
  ASSERT_EQ(labels.size(), 7u);
  EXPECT_EQ(labels[4], QString::fromUtf8("    文件大小"));
  EXPECT_TRUE(labels[6].contains(QString::fromUtf8("系统   会自动找到所有子文件")));
}

TEST_F(Layouts, AboutPageAsLaidOut) {
  auto& page = dlg.AboutPage();
  const auto& controls = page.Controls();
  ASSERT_EQ(controls.size(), 4u);
  auto* logo = qobject_cast<QLabel*>(controls[0]);
  ASSERT_NE(logo, nullptr);
  EXPECT_EQ(logo->geometry(), QRect(9, 8, 200, 68));
  EXPECT_EQ(logo->frameShadow(), QFrame::Sunken);
  EXPECT_EQ(logo->pixmap().size(), QSize(172, 68));
  EXPECT_TRUE(logo->alignment() & Qt::AlignCenter);

  auto* entries = qobject_cast<ui::CStaticText*>(controls[1]);
  ASSERT_NE(entries, nullptr);
  EXPECT_EQ(entries->geometry(), QRect(18, 95, 186, 84));
  const QStringList lines = entries->text().split('\n');
  ASSERT_EQ(lines.size(), 7);
  const char* headings[] = {"作者  ", "版权  ", "主页  ", "信箱  "};
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(lines[2 * i].startsWith(QString::fromUtf8(headings[i]))) << lines[2 * i].toStdString();
    EXPECT_GT(lines[2 * i].size(), 4);
    if (i < 3) {
      EXPECT_TRUE(lines[2 * i + 1].isEmpty());
    }
  }
  EXPECT_TRUE(lines[4].endsWith("example.org"));
  EXPECT_TRUE(lines[6].endsWith("@example.org"));
  // Every line fits in the block.
  const QFontMetrics metrics(entries->font());
  for (const QString& l : lines) EXPECT_LE(metrics.horizontalAdvance(l), entries->width()) << l.toStdString();

  EXPECT_EQ(controls[2]->geometry(), QRect(227, 17, 198, 165));
  EXPECT_EQ(controls[3]->geometry(), QRect(240, 38, 167, 137));
  EXPECT_TRUE(qobject_cast<ui::CStaticText*>(controls[3])->text().contains("fendrill-cli"));
}

TEST_F(Layouts, ProgressAndLogAsLaidOut) {
  auto& progress = dlg.SplitPage().ProgressWindow();
  EXPECT_FALSE(progress.isVisible());
  EXPECT_TRUE(progress.isWindow());
  EXPECT_TRUE(progress.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(progress.ItemText(kIdProgressText), QString::fromUtf8("正在分割..."));
  auto* list = dlg.LogPage().ControlAs<QTreeWidget>(kIdLogList);
  ASSERT_NE(list, nullptr);
  EXPECT_FALSE(list->isHeaderHidden());
  EXPECT_FALSE(list->rootIsDecorated());
}

}  // namespace
}  // namespace fendrill::testing
