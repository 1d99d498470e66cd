// The window as a desktop user meets it: Qt's own texts in Chinese, the unit
// list read whole, each page its own keyboard cycle, boxes that hold only
// their page, file arguments and drops, remembered folders, the log's
// tooltip and copy, accessible names and icons at any size.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHelpEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>
#include <QUrl>

#include "file_chooser.h"
#include "layouts.h"
#include "resources.h"
#include "test_support.h"
#include "ui_test_support.h"

namespace fendrill::testing {
namespace {

using namespace layouts;

std::unique_ptr<ui::CMainDlg> MakeMain() {
  auto dlg = std::make_unique<ui::CMainDlg>();
  dlg->CreateTopLevel();
  dlg->show();
  return dlg;
}

// Runs `f` on the first visible top-level widget of type T once it is up,
// polling while the code under test waits in its own loop.
template <typename T>
class WhenUp {
 public:
  explicit WhenUp(std::function<void(T*)> f) : m_f(std::move(f)) {
    QObject::connect(&m_poll, &QTimer::timeout, [this] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* t = qobject_cast<T*>(w);
        if (!t || !t->isVisible() || m_done) continue;
        m_done = true;
        m_f(t);
        return;
      }
    });
    m_poll.start(20);
  }
  bool Done() const { return m_done; }

 private:
  std::function<void(T*)> m_f;
  QTimer m_poll;
  bool m_done = false;
};

TEST(QtTexts, TheChooserSpeaksChinese) {
  QFileDialog chooser(nullptr);
  chooser.setOption(QFileDialog::DontUseNativeDialog);
  chooser.setFileMode(QFileDialog::ExistingFile);
  auto* buttons = chooser.findChild<QDialogButtonBox*>();
  ASSERT_NE(buttons, nullptr);
  QStringList texts;
  for (QAbstractButton* b : buttons->buttons()) texts << b->text();
  EXPECT_TRUE(texts.contains(U("打开(&O)")) || texts.contains(U("打开"))) << texts.join('|').toStdString();
  EXPECT_TRUE(texts.contains(U("取消"))) << texts.join('|').toStdString();
  // The labels of the chooser too.
  QStringList labels;
  for (QLabel* l : chooser.findChildren<QLabel*>()) labels << l->text();
  EXPECT_FALSE(labels.filter(QStringLiteral("Look in")).size()) << labels.join('|').toStdString();
}

TEST(UnitList, EveryUnitIsReadWholeInTheClosedList) {
  auto dlg = MakeMain();
  QComboBox* unit = dlg->SplitPage().Ui().unit;
  for (int i = 0; i < unit->count(); ++i) {
    unit->setCurrentIndex(i);
    QStyleOptionComboBox option;
    option.initFrom(unit);
    option.currentText = unit->currentText();
    option.editable = false;
    option.frame = true;
    const QRect textRect =
        unit->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, unit);
    EXPECT_LE(unit->fontMetrics().horizontalAdvance(unit->currentText()), textRect.width())
        << unit->currentText().toStdString();
  }
}

// Tab from a page's last control comes back to its first; Shift+Tab from the
// first goes to the last. The order is the page's.
struct CycleCase {
  const char* name;
  int tab;
  std::vector<int> order;  // the enabled focusable controls, in order
};

class KeyboardCycle : public ::testing::TestWithParam<CycleCase> {};

TEST_P(KeyboardCycle, TabStaysInThePage) {
  auto dlg = MakeMain();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
  QApplication::setActiveWindow(dlg.get());
  dlg->TabStrip()->setCurrentIndex(GetParam().tab);
  ui::CLayoutDialog& page = GetParam().tab == 0 ? static_cast<ui::CLayoutDialog&>(dlg->SplitPage())
                                                : static_cast<ui::CLayoutDialog&>(dlg->MergePage());
  const std::vector<int>& order = GetParam().order;
  page.Control(order.front()).setFocus();
  for (std::size_t i = 1; i <= order.size(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), &page.Control(order[i % order.size()])) << "after Tab " << i;
  }
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget(), &page.Control(order.back()));
}

INSTANTIATE_TEST_SUITE_P(
    Pages, KeyboardCycle,
    ::testing::Values(CycleCase{"split",
                                0,
                                {split::kPath, split::kSourceSize, split::kPieceSize, split::kUnit,
                                 split::kExpectedCount, split::kCreateBatch, split::kBrowse, split::kShowProgress}},
                      CycleCase{"merge",
                                1,
                                {merge::kPath, merge::kOpen, merge::kPieceCount, merge::kMergedName,
                                 merge::kMergedSize, merge::kShowProgress}}),
    CaseName());

TEST(FlatButtons, FocusShows) {
  auto dlg = MakeMain();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
  QApplication::setActiveWindow(dlg.get());
  QPushButton* browse = dlg->SplitPage().Ui().browse;
  dlg->SplitPage().Ui().pieceSize->setFocus();
  const QImage unfocused = browse->grab().toImage();
  browse->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(browse->hasFocus());
  EXPECT_NE(browse->grab().toImage(), unfocused);
}

// A page's box holds its page only: the tab strip still takes a click, and
// the page is usable again once the box is answered.
TEST(PageBoxes, TheTabStripStaysUsable) {
  TempDir dir;
  ScriptedChooser chooser;
  auto dlg = MakeMain();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
  chooser.picks.push_back(QS(dir / "missing.bin"));
  bool pageHeld = false, stripEnabled = false;
  int indexDuringBox = -1;
  QString text;
  WhenUp<QMessageBox> whenUp([&](QMessageBox* box) {
    text = box->text();
    pageHeld = !dlg->SplitPage().isEnabled();
    stripEnabled = dlg->TabStrip()->isEnabled();
    QTest::mouseClick(dlg->TabStrip(), Qt::LeftButton, {}, dlg->TabStrip()->tabRect(2).center());
    indexDuringBox = dlg->TabStrip()->currentIndex();
    box->buttons().front()->click();
  });
  QTest::mouseClick(dlg->SplitPage().Ui().browse, Qt::LeftButton);
  ASSERT_TRUE(whenUp.Done());
  EXPECT_EQ(text, U("无法打开文件!"));
  EXPECT_TRUE(pageHeld);
  EXPECT_TRUE(stripEnabled);
  EXPECT_EQ(indexDuringBox, 2);
  EXPECT_TRUE(dlg->LogPage().isVisible());
  EXPECT_TRUE(dlg->SplitPage().isEnabled());
}

// A box that an operation raises while it runs: the tab strip and the log
// take clicks, the other operation page does not start a second one.
TEST(PageBoxes, AnOperationsBoxLeavesTheTabsUsable) {
  TempDir dir;
  WriteFile(dir / "small.bin", PatternBytes(5000));
  ScriptedChooser chooser;
  auto dlg = MakeMain();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
  chooser.picks.push_back(QS(dir / "small.bin"));
  QTest::mouseClick(dlg->SplitPage().Ui().browse, Qt::LeftButton);
  QTest::keyClicks(dlg->SplitPage().Ui().pieceSize, "0");
  bool stripEnabled = false, logEnabled = false, mergeEnabled = true;
  int indexDuringBox = -1;
  WhenUp<QMessageBox> whenUp([&](QMessageBox* box) {
    stripEnabled = dlg->TabStrip()->isEnabled();
    logEnabled = dlg->LogPage().isEnabled();
    mergeEnabled = dlg->MergePage().isEnabled();
    QTest::mouseClick(dlg->TabStrip(), Qt::LeftButton, {}, dlg->TabStrip()->tabRect(2).center());
    indexDuringBox = dlg->TabStrip()->currentIndex();
    box->buttons().front()->click();
  });
  QTest::mouseClick(dlg->SplitPage().Ui().start, Qt::LeftButton);
  ASSERT_TRUE(whenUp.Done());
  EXPECT_TRUE(stripEnabled);
  EXPECT_TRUE(logEnabled);
  EXPECT_FALSE(mergeEnabled);
  EXPECT_EQ(indexDuringBox, 2);
  EXPECT_TRUE(dlg->MergePage().isEnabled() && dlg->SplitPage().isEnabled());
}

}  // namespace
}  // namespace fendrill::testing
