// The window layer's own mechanisms, on a dialog of the test's own layout:
// handlers reached by control number, styles honoured, timers, work on a
// worker thread with calls carried back, and the Escape hook.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "layouts.h"
#include "ui_test_support.h"
#include "worker_thread.h"

namespace fendrill::test {
namespace {

using namespace std::chrono_literals;
using ui::layout::Kind;

namespace probe {
// The number 99 must stay unused, as a test below relies on there being no such control.
constexpr int kButton = 10, kEdit = 11, kBareEdit = 12, kList = 13, kCheck = 14, kTabs = 15, kLabel = 16;
constexpr std::string_view kItems[] = {"一", "二", "三"};
// Of the two edits one has a border style and the other none, which gives the style test a case of
// each. Every kind that the tests act on has one control here with its own number.
constexpr ui::layout::Control kControls[] = {
    {.id = kButton, .kind = Kind::PushButton, .x = 4, .y = 4, .width = 40, .height = 14, .text = "按钮"},
    {.id = kEdit, .kind = Kind::Edit, .x = 50, .y = 4, .width = 60, .height = 14, .styles = ui::layout::kBorder},
    {.id = kBareEdit, .kind = Kind::Edit, .x = 50, .y = 22, .width = 60, .height = 14},
    {.id = kList, .kind = Kind::DropDownList, .x = 4, .y = 22, .width = 40, .height = 50, .items = kItems},
    {.id = kCheck, .kind = Kind::CheckBox, .x = 4, .y = 40, .width = 60, .height = 10, .text = "选项"},
    {.id = kTabs, .kind = Kind::TabStrip, .x = 4, .y = 54, .width = 100, .height = 14},
    {.id = kLabel, .kind = Kind::Label, .x = 4, .y = 70, .width = 100, .height = 9, .text = "标签"},
};
constexpr ui::layout::Layout kLayout{.width = 160, .height = 90, .controls = kControls};
}  // namespace probe

// What reached the dialog's handlers: 'c' for OnCommand, 'n' for OnChange.
class CProbeDialog : public ui::CLayoutDialog {
 public:
  CProbeDialog() : CLayoutDialog(probe::kLayout) {}
  // Kept in order of arrival, so a test can compare the sequence as well as the number of calls.
  std::vector<std::pair<char, int>> events;
  std::vector<int> ticks;
  std::function<void()> onFirstTick;

 protected:
  // These starting values are what the first test reads back. They also make its later steps real
  // changes: the list goes from 1 to 2, and the ticked box becomes unticked.
  bool OnInitDialog() override {
    // What the dialog sets up for itself is no message to its handlers.
    SetItemText(probe::kEdit, "初始");
    SetCurSel(probe::kList, 1);
    SetChecked(probe::kCheck, true);
    InsertTab(probe::kTabs, 0, "甲", layouts::kSplitIcon, 0);
    InsertTab(probe::kTabs, 1, "乙", layouts::kMergeIcon, 0);
    return true;
  }
  void OnCommand(int id) override { events.emplace_back('c', id); }
  void OnChange(int id) override { events.emplace_back('n', id); }
  void OnTimer(int id) override {
    ticks.push_back(id);
    // The tick is recorded first, so a size of 1 marks the first one, and the function runs once.
    // It is called from inside the handler, which lets a test start a timer while another is being
    // handled.
    if (ticks.size() == 1 && onFirstTick) onFirstTick();
  }
};

class WindowLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dlg.CreatePopup(nullptr));
    dlg.ShowWindow(true);
    // The simulated clicks and keys need a window that is really on the screen, so the tests wait
    // for it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(W(dlg)));
  }
  CProbeDialog dlg;
};

TEST_F(WindowLayer, ControlsReachTheirHandlersByNumber) {
  // Checked before any input, while whatever is in the list could only come from OnInitDialog or
  // the window's creation.
  EXPECT_TRUE(dlg.events.empty()) << "the dialog's own setup reached its handlers";
  EXPECT_EQ(dlg.GetItemText(probe::kEdit), "初始");
  EXPECT_EQ(dlg.GetCurSel(probe::kList), 1);
  EXPECT_EQ(dlg.GetItemText(probe::kList), "二");

  QTest::mouseClick(Item<QPushButton>(dlg, probe::kButton), Qt::LeftButton);
  QCheckBox* check = Item<QCheckBox>(dlg, probe::kCheck);
  // Aimed at the box near the left edge. The widget may be wider than its caption, and a click at
  // its centre could then miss the part that reacts.
  QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(6, check->height() / 2));
  Item<QLineEdit>(dlg, probe::kBareEdit)->setFocus();
  QTest::keyClicks(Item<QLineEdit>(dlg, probe::kBareEdit), "12");
  Item<QComboBox>(dlg, probe::kList)->setCurrentIndex(2);
  Item<ui::CTabStrip>(dlg, probe::kTabs)->setCurrentIndex(1);
  // The program's own change to a field is one too, as a user's typing is.
  dlg.SetItemText(probe::kEdit, "新");

  // Two keys in the bare edit make two changes, one for each character, while the text set as a
  // whole in the other edit makes one.
  const std::vector<std::pair<char, int>> want = {
      {'c', probe::kButton}, {'c', probe::kCheck}, {'n', probe::kBareEdit}, {'n', probe::kBareEdit},
      {'n', probe::kList},   {'n', probe::kTabs},  {'n', probe::kEdit}};
  EXPECT_EQ(dlg.events, want);
  // Ticked by the setup and clicked once.
  EXPECT_FALSE(dlg.IsChecked(probe::kCheck));
  EXPECT_EQ(dlg.GetItemText(probe::kBareEdit), "12");
  EXPECT_EQ(dlg.GetCurSel(probe::kTabs), 1);

  // A disabled control takes no press and says nothing.
  dlg.events.clear();
  dlg.EnableItem(probe::kButton, false);
  EXPECT_FALSE(dlg.IsItemEnabled(probe::kButton));
  QTest::mouseClick(Item<QPushButton>(dlg, probe::kButton), Qt::LeftButton);
  EXPECT_TRUE(dlg.events.empty());
}

TEST_F(WindowLayer, AMistakenNumberOrKindFailsLoudly) {
  // First a number that no control has, then existing numbers used with calls meant for another
  // kind of control. Both are mistakes in the program, hence logic_error and not a quiet default.
  EXPECT_FALSE(dlg.HasControl(99));
  EXPECT_THROW(dlg.GetItemText(99), std::logic_error);
  EXPECT_THROW(dlg.GetCurSel(probe::kEdit), std::logic_error);
  EXPECT_THROW(dlg.IsChecked(probe::kButton), std::logic_error);
  EXPECT_THROW(dlg.SetProgressPos(probe::kList, 1), std::logic_error);
  EXPECT_THROW(dlg.InsertRow(probe::kLabel, 0, {"x"}), std::logic_error);
}

// Frames and button tabs are drawn where, and only where, a layout's styles
// ask for them: the test's own layout and all five of Fendrill's.
TEST_F(WindowLayer, StylesAreHonoured) {
  ui::CMainDlg main;
  // Created but not shown: the checks read properties of the widgets, which do not need a visible
  // window.
  main.CreateTopLevel();
  const std::vector<const ui::CLayoutDialog*> dialogs = {&dlg,
                                                         &main,
                                                         &main.SplitPage(),
                                                         &main.MergePage(),
                                                         &main.LogPage(),
                                                         &main.AboutPage(),
                                                         &main.SplitPage().ProgressWindow()};
  int edits = 0, tabs = 0;
  for (const ui::CLayoutDialog* d : dialogs) {
    for (const ui::layout::Control& c : d->Layout().controls) {
      // Item finds a control by its number, so those that carry the shared kStatic are passed
      // over.
      if (c.id == ui::layout::kStatic) continue;
      // Either of the two styles asks for a frame.
      const bool framed = (c.styles & (ui::layout::kStaticEdge | ui::layout::kBorder)) != 0;
      if (c.kind == Kind::Edit) {
        ++edits;
        EXPECT_EQ(Item<QLineEdit>(*d, c.id)->hasFrame(), framed) << c.id;
      }
      if (c.kind == Kind::ListView) {
        EXPECT_EQ(Item<QTreeWidget>(*d, c.id)->frameShape() != QFrame::NoFrame, framed);
      }
      if (c.kind == Kind::TabStrip) {
        ++tabs;
        // The style sheet stands for the button look: it must be set with kTabButtons and empty
        // without it. The probe's strip has no such style and covers the empty case.
        EXPECT_EQ(!Item<ui::CTabStrip>(*d, c.id)->styleSheet().isEmpty(), (c.styles & ui::layout::kTabButtons) != 0);
      }
    }
  }
  EXPECT_FALSE(Item<QLineEdit>(dlg, probe::kBareEdit)->hasFrame());
  EXPECT_TRUE(Item<QLineEdit>(dlg, probe::kEdit)->hasFrame());
  // Guards against loops that pass because they met nothing. The probe has two edits, so more than
  // 8 means at least seven from the program's own layouts. Of the two tab strips, one is the
  // probe's.
  EXPECT_GT(edits, 8);
  EXPECT_EQ(tabs, 2);
}

TEST_F(WindowLayer, TimersTickUntilKilled) {
  // The second timer is started from within the first one's handler, so its ticks show that this
  // works and that both run side by side.
  dlg.onFirstTick = [&] { dlg.SetTimer(2, 5); };
  dlg.SetTimer(1, 5);
  QTRY_VERIFY_WITH_TIMEOUT(std::count(dlg.ticks.begin(), dlg.ticks.end(), 2) >= 3, 5000);
  EXPECT_GE(std::count(dlg.ticks.begin(), dlg.ticks.end(), 1), 3);
  dlg.KillTimer(1);
  dlg.KillTimer(2);
  // Counted after both timers are killed. The 40 ms that follow are eight periods of 5 ms, time
  // enough for a timer still running to add a tick.
  const std::size_t seen = dlg.ticks.size();
  QTest::qWait(40);
  EXPECT_EQ(dlg.ticks.size(), seen);
}

TEST(WorkerThread, WorkRunsElsewhereWhileTheWindowsThreadTicks) {
  QThread* const windowThread = QThread::currentThread();
  QThread* workThread = nullptr;
  QThread* sentOn = nullptr;
  std::atomic<int> ticks{0};
  std::atomic<bool> done{false};
  int ticksWhileWorking = 0;
  // The call returns after the work has finished, which is why the plain pointers can be read
  // below without a lock. The counter and the flag are atomic because both threads use them while
  // the work runs.
  ui::RunOnWorkerThread(
      [&] {
        workThread = QThread::currentThread();
        // Waits until the window's thread has run the call, so sentOn is set before the work goes
        // on.
        ui::SendToWindowThread([&] { sentOn = QThread::currentThread(); });
        // Until the window's thread has ticked a few times.
        for (int i = 0; i < 500 && ticks < 3; ++i) std::this_thread::sleep_for(2ms);
        done = true;
      },
      5,
      [&] {
        ++ticks;
        if (!done) ++ticksWhileWorking;
      });
  EXPECT_TRUE(done);
  EXPECT_NE(workThread, windowThread);
  EXPECT_EQ(sentOn, windowThread);
  EXPECT_GE(ticksWhileWorking, 3);
}

TEST(WorkerThread, WhatTheWindowsThreadThrowsReachesTheWorker) {
  std::string caught;
  ui::RunOnWorkerThread(
      [&] {
        try {
          // The exception is thrown on the window's thread and rethrown on the waiting worker with
          // its type and text kept, so the handler for runtime_error catches it.
          ui::SendToWindowThread([] { throw std::runtime_error("磁盘已满"); });
        } catch (const std::runtime_error& e) {
          caught = e.what();
        }
      },
      10, [] {});
  EXPECT_EQ(caught, "磁盘已满");
  // On the window's thread the call runs at once, and throws straight through.
  EXPECT_THROW(ui::SendToWindowThread([] { throw std::runtime_error("x"); }), std::runtime_error);
}

TEST(WorkerThread, PostedCallsRunAfterTheCurrentHandler) {
  std::vector<int> order;
  // Queued until the event loop runs. That is why the list holds just the 1 at the first check,
  // although this line comes first.
  ui::PostToWindowThread([&] { order.push_back(2); });
  order.push_back(1);
  EXPECT_EQ(order, std::vector<int>{1});
  // The macro runs the event loop while it waits, and that is what lets the posted call happen.
  QTRY_COMPARE_WITH_TIMEOUT(order.size(), std::size_t{2}, 5000);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST_F(WindowLayer, TheEscapeHookSeesOurWindowsOnlyWhileItLives) {
  std::vector<ui::CLayoutDialog*> seen;
  {
    // The inner block sets the hook's lifetime. The list lies outside it, so it outlives the hook
    // and can be examined afterwards.
    ui::CEscapeHook hook([&](ui::CLayoutDialog* window) {
      seen.push_back(window);
      return true;
    });
    QTest::keyClick(Item<QLineEdit>(dlg, probe::kEdit), Qt::Key_Escape);
    QTest::keyClick(Item<QLineEdit>(dlg, probe::kEdit), Qt::Key_A);
    // A window that is no dialog of ours is left alone.
    QWidget stranger;
    // If the hook took this window for a dialog, an entry other than &dlg would be in the list and
    // fail the comparison below.
    stranger.show();
    QTest::keyClick(&stranger, Qt::Key_Escape);
  }
  // Without this, the loop below would pass on an empty list even if the hook had seen nothing.
  ASSERT_FALSE(seen.empty());
  for (ui::CLayoutDialog* w : seen) EXPECT_EQ(w, &dlg);
  const std::size_t before = seen.size();
  // The same key on the same control as before, now with the hook destroyed: an unchanged count
  // shows that it has let go.
  QTest::keyClick(Item<QLineEdit>(dlg, probe::kEdit), Qt::Key_Escape);
  EXPECT_EQ(seen.size(), before);
}

}  // namespace
}  // namespace fendrill::test
