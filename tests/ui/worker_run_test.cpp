// Splits and merges run on a worker thread while the window's thread goes on
// painting and handling the main window: boxes, log rows and the progress
// window all reach the window's thread, in order; what the worker throws is
// shown there once the progress window is gone.
#include <gtest/gtest.h>

#include <QApplication>
#include <algorithm>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "layouts.h"
#include "worker_adapters.h"
#include "test_support.h"
#include "ui_test_support.h"

namespace fendrill::test {
namespace {

using namespace std::chrono_literals;
using namespace layouts;
using ui::BoxAnswer;
using ui::BoxIcon;

class WorkerRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dlg.CreateTopLevel();
    W(dlg)->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(W(dlg)));
    boxes.onBox = [this](const SeenBox& box) {
      boxThreads.push_back(QThread::currentThread());
      progressUpAtBox.push_back(W(dlg.SplitPage().ProgressWindow())->isVisible() ||
                                W(dlg.MergePage().ProgressWindow())->isVisible());
      (void)box;
    };
  }

  // While a run lasts: the window is dragged by its caption strip, a pixel
  // a tick, and asked to repaint, and what is disabled is noted; a close is
  // tried once and its question answered 取消. The question is checked here
  // and left out of `boxes`, which then holds the operation's own.
  void WhileRunning() {
    mover.setInterval(10);
    QObject::connect(&mover, &QTimer::timeout, [this] {
      if (!dlg.Runner().IsRunning()) return;
      ++ticks;
      if (ticks == 1) {
        dragStart = W(dlg)->pos();
        SendMouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
      } else {
        ++dragged;
        SendMouse(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton);
      }
      W(dlg)->update();
      if (W(dlg.SplitPage())->isEnabled() || W(dlg.MergePage())->isEnabled() || W(dlg.LogPage())->isEnabled() ||
          W(dlg.AboutPage())->isEnabled() || Tabs(dlg)->isEnabled()) {
        somethingEnabled = true;
      }
      if (!triedClose) {
        triedClose = true;
        boxes.answers.push_front(BoxAnswer::Cancel);
        const std::size_t before = boxes.boxes.size();
        W(dlg)->close();
        survivedClose = W(dlg)->isVisible() && !dlg.Runner().StopRequested();
        closeAsked =
            boxes.boxes.size() == before + 1 && boxes.boxes.back().text == U("要停止吗？已写出的文件将被删除。");
        if (closeAsked) {
          boxes.boxes.pop_back();
          boxThreads.pop_back();
          progressUpAtBox.pop_back();
        }
      }
    });
    mover.start();
  }

  void EndDrag() {
    mover.stop();
    if (ticks > 0) SendMouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
  }

  // At the grab point on the caption strip, `dragged` pixels to the right of
  // where the drag began.
  void SendMouse(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held) {
    const QPoint global = dragStart + kGrab + QPoint(dragged, 0);
    QMouseEvent event(type, W(dlg)->mapFromGlobal(global), global, button, held, {});
    QApplication::sendEvent(W(dlg), &event);
  }

  void ExpectDraggedAlong() {
    EXPECT_GT(dragged, 2);
    EXPECT_EQ(W(dlg)->pos(), dragStart + QPoint(dragged, 0));
    EXPECT_GT(watch.movesWhileRunning, 0);
    EXPECT_GT(watch.paintsWhileRunning, 0);
  }

  void ExpectPagesBackAndInPlace() {
    EXPECT_TRUE(W(dlg.SplitPage())->isEnabled() && W(dlg.MergePage())->isEnabled() && W(dlg.LogPage())->isEnabled() &&
                W(dlg.AboutPage())->isEnabled() && Tabs(dlg)->isEnabled());
    for (ui::CLayoutDialog* page : std::initializer_list<ui::CLayoutDialog*>{&dlg.SplitPage(), &dlg.MergePage()}) {
      EXPECT_EQ(W(*page)->mapTo(W(dlg), QPoint(0, 0)), QPoint(ui::kPageOrigin.x, ui::kPageOrigin.y));
    }
  }

  void ExpectBoxesOnTheWindowsThread() {
    ASSERT_FALSE(boxThreads.empty());
    for (QThread* t : boxThreads) EXPECT_EQ(t, qApp->thread());
  }

  void ExpectEngineOnAWorker() {
    const std::set<QThread*> threads = files.Threads();
    ASSERT_FALSE(threads.empty());
    EXPECT_EQ(threads.count(qApp->thread()), 0u) << "the engine ran on the window's thread";
  }

  TempDir dir;
  ThreadNotingFiles files;
  BoxAnswers boxes;
  ScriptedChooser chooser;
  ui::CMainDlg dlg{files};
  WindowWatch watch{dlg};
  std::vector<QThread*> boxThreads;
  std::vector<bool> progressUpAtBox;
  static constexpr QPoint kGrab{100, 10};
  QTimer mover;
  QPoint dragStart;
  int dragged = 0;
  int ticks = 0;
  bool somethingEnabled = false;
  bool triedClose = false;
  bool survivedClose = false;
  bool closeAsked = false;
};

TEST_F(WorkerRun, ASplitRunsBesideTheWindow) {
  const std::string source = dir / "long.bin";
  const std::string original = PatternBytes(8 * 1024 + 17, 5);
  WriteFile(source, original);
  ui::CSplitPage& page = dlg.SplitPage();
  chooser.picks.push_back(QS(source));
  QTest::mouseClick(Item<QPushButton>(page, split::kBrowse), Qt::LeftButton);
  QTest::keyClicks(Item<QLineEdit>(page, split::kPieceSize), "1");
  ProgressWatch progress(page.ProgressWindow());

  // Every piece takes a while to make: the run lasts about half a second.
  files.Clear();
  files.delay = 50ms;
  WhileRunning();
  QTest::mouseClick(Item<QPushButton>(page, split::kStart), Qt::LeftButton);
  EndDrag();

  ExpectEngineOnAWorker();
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, U("分割成功"));
  ExpectBoxesOnTheWindowsThread();
  EXPECT_TRUE(progressUpAtBox[0]);

  // The window was dragged and painted while the worker ran; the pages were
  // disabled and followed it; a close was refused.
  ExpectDraggedAlong();
  EXPECT_FALSE(somethingEnabled);
  EXPECT_TRUE(closeAsked);
  EXPECT_TRUE(survivedClose);
  ExpectPagesBackAndInPlace();

  // The progress window kept up with the pieces.
  // The label names the piece being written while the bar still counts
  // the pieces done before it; then the bar moves on.
  std::vector<std::string> steps = {"正在分割... @1/8"};
  for (int i = 1; i <= 9; ++i) {
    const std::string name = "正在分割生成 long.bin.00" + std::to_string(i);
    if (i > 1) steps.push_back(name + " @" + std::to_string(std::min(i - 1, 8)) + "/8");
    steps.push_back(name + " @" + std::to_string(std::min(i, 8)) + "/8");
  }
  ExpectStepsInOrder(progress.seen, steps);
  EXPECT_GE(progress.seen.size(), 3u);
  // Each piece takes a while to make: the window shows a piece named while
  // it is being written, not only once it is done.
  int namedWhileWritten = 0;
  for (int i = 2; i <= 8; ++i) {
    const std::string writing = "正在分割生成 long.bin.00" + std::to_string(i) + " @" + std::to_string(i - 1) + "/8";
    namedWhileWritten += std::count(progress.seen.begin(), progress.seen.end(), writing) > 0;
  }
  EXPECT_GE(namedWhileWritten, 3);
  EXPECT_FALSE(W(page.ProgressWindow())->isVisible());

  // The work itself is whole, and logged on the window's side.
  std::string joined;
  for (int i = 1; i <= 9; ++i) joined += ReadFile(dir / ("long.bin子文件/long.bin.00" + std::to_string(i)));
  EXPECT_TRUE(joined == original);
  EXPECT_EQ(LogList(dlg)->topLevelItemCount(), 1);
  EXPECT_FALSE(page.HasSource());
}

TEST_F(WorkerRun, AMergeRunsBesideTheWindowAndAsksInOrder) {
  const std::string joined = PatternBytes(6 * 1024 + 3, 9);
  for (int i = 0; i < 7; ++i) {
    WriteFile(dir / ("m.00" + std::to_string(i + 1)), joined.substr(static_cast<std::size_t>(i) * 1024, 1024));
  }
  WriteFile(dir / "m.duv", "m.bin");
  WriteFile(dir / "m.bin", "an older file");
  ui::CMergePage& page = dlg.MergePage();
  QTest::mouseClick(Tabs(dlg), Qt::LeftButton, {}, Tabs(dlg)->tabRect(1).center());
  chooser.picks.push_back(QS(dir / "m.001"));
  QTest::mouseClick(Item<QPushButton>(page, merge::kOpen), Qt::LeftButton);
  ASSERT_EQ(Text(page, layouts::merge::kPieceCount), "7");

  files.Clear();
  files.delay = 50ms;
  boxes.answers = {BoxAnswer::Ok};
  WhileRunning();
  QTest::mouseClick(Item<QPushButton>(page, merge::kStart), Qt::LeftButton);
  EndDrag();

  ExpectEngineOnAWorker();
  // The question first, before the progress window; then the outcome over it.
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(boxes.boxes[0].text, U("文件m.bin已存在，要覆盖吗"));
  EXPECT_EQ(boxes.boxes[0].icon, BoxIcon::Question);
  EXPECT_FALSE(progressUpAtBox[0]);
  EXPECT_EQ(boxes.boxes[1].text, U("合并成功"));
  EXPECT_TRUE(progressUpAtBox[1]);
  ExpectBoxesOnTheWindowsThread();

  ExpectDraggedAlong();
  EXPECT_FALSE(somethingEnabled);
  EXPECT_TRUE(closeAsked);
  EXPECT_TRUE(survivedClose);
  ExpectPagesBackAndInPlace();
  EXPECT_FALSE(W(page.ProgressWindow())->isVisible());

  EXPECT_TRUE(ReadFile(dir / "m.bin") == joined);
  // The record, and the line that says the set had no checksum file.
  ASSERT_EQ(LogList(dlg)->topLevelItemCount(), 2);
  EXPECT_EQ(Text(page, layouts::merge::kPath), "");
}

TEST_F(WorkerRun, AFileErrorOnTheWorkerIsShownAfterTheProgressWindowIsHidden) {
  const std::string source = dir / "blocked.bin";
  WriteFile(source, PatternBytes(8192));
  // The pieces folder's name is taken by a plain file: the split stops on
  // the worker once the progress window is up.
  WriteFile(dir / "blocked.bin子文件", "in the way");
  ui::CSplitPage& page = dlg.SplitPage();
  chooser.picks.push_back(QS(source));
  QTest::mouseClick(Item<QPushButton>(page, split::kBrowse), Qt::LeftButton);
  QTest::keyClicks(Item<QLineEdit>(page, split::kPieceSize), "2");
  ProgressWatch progress(page.ProgressWindow());
  files.Clear();

  QTest::mouseClick(Item<QPushButton>(page, split::kStart), Qt::LeftButton);

  ExpectEngineOnAWorker();
  EXPECT_EQ(progress.shows, 1);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_TRUE(boxes.boxes[0].text.startsWith(U("文件操作失败："))) << boxes.boxes[0].text.toStdString();
  EXPECT_EQ(boxes.boxes[0].icon, BoxIcon::Exclamation);
  EXPECT_FALSE(progressUpAtBox[0]);
  ExpectBoxesOnTheWindowsThread();
  ExpectPagesBackAndInPlace();
  EXPECT_EQ(ReadFile(dir / "blocked.bin子文件"), "in the way");
  EXPECT_EQ(LogList(dlg)->topLevelItemCount(), 0);
  EXPECT_TRUE(Item<QPushButton>(page, split::kStart)->isEnabled());
}

TEST_F(WorkerRun, ARefusalIsAskedOnTheWindowsThreadAndChangesNothing) {
  const std::string source = dir / "small.bin";
  WriteFile(source, PatternBytes(5000));
  ui::CSplitPage& page = dlg.SplitPage();
  chooser.picks.push_back(QS(source));
  QTest::mouseClick(Item<QPushButton>(page, split::kBrowse), Qt::LeftButton);
  QTest::keyClicks(Item<QLineEdit>(page, split::kPieceSize), "0");
  files.Clear();
  QTest::mouseClick(Item<QPushButton>(page, split::kStart), Qt::LeftButton);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, U("子文件大小不能为0"));
  EXPECT_EQ(boxes.boxes[0].owner, &page);
  ExpectBoxesOnTheWindowsThread();
  ExpectPagesBackAndInPlace();
  EXPECT_TRUE(page.HasSource());
  EXPECT_FALSE(dlg.Runner().IsRunning());
}

// Stopping while the work runs: Escape in the progress window or in the main
// window, or a close, asks first; 确定 stops the engine, which leaves the
// folder exactly as it was, and says so; 取消 lets the work go on.
enum class StopBy { EscapeInProgress, EscapeInMainWindow, Close };
struct StopCase {
  const char* name;
  bool merge;
  StopBy by;
  BoxAnswer answer;
};

class StopDuringWork : public WorkerRun, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopDuringWork, AsksThenLeavesTheFolderAsItWas) {
  const StopCase& c = GetParam();
  const std::string joined = PatternBytes(8 * 1024 + 17, 3);
  ui::CProgressDlg* progress = nullptr;
  QPushButton* start = nullptr;
  if (c.merge) {
    for (int i = 0; i < 9; ++i) {
      WriteFile(dir / ("m.00" + std::to_string(i + 1)), joined.substr(static_cast<std::size_t>(i) * 1024, 1024));
    }
    WriteFile(dir / "m.duv", "m.bin");
    QTest::mouseClick(Tabs(dlg), Qt::LeftButton, {}, Tabs(dlg)->tabRect(1).center());
    chooser.picks.push_back(QS(dir / "m.001"));
    QTest::mouseClick(Item<QPushButton>(dlg.MergePage(), merge::kOpen), Qt::LeftButton);
    ASSERT_EQ(Text(dlg.MergePage(), layouts::merge::kPieceCount), "9");
    progress = &dlg.MergePage().ProgressWindow();
    start = Item<QPushButton>(dlg.MergePage(), merge::kStart);
  } else {
    WriteFile(dir / "long.bin", joined);
    chooser.picks.push_back(QS(dir / "long.bin"));
    QTest::mouseClick(Item<QPushButton>(dlg.SplitPage(), split::kBrowse), Qt::LeftButton);
    QTest::keyClicks(Item<QLineEdit>(dlg.SplitPage(), split::kPieceSize), "1");
    progress = &dlg.SplitPage().ProgressWindow();
    start = Item<QPushButton>(dlg.SplitPage(), split::kStart);
  }
  const std::vector<std::string> before = ListFolder(dir.path());

  // Every file made or opened takes a while: the stop comes mid-way, once
  // the progress window is up.
  files.delay = 40ms;
  boxes.answers = {c.answer};
  bool asked = false;
  QTimer trigger;
  trigger.setInterval(10);
  QObject::connect(&trigger, &QTimer::timeout, [&] {
    if (asked || !dlg.Runner().IsRunning() || !W(*progress)->isVisible()) return;
    asked = true;
    switch (c.by) {
      case StopBy::EscapeInProgress: QTest::keyClick(W(*progress), Qt::Key_Escape); break;
      case StopBy::EscapeInMainWindow: QTest::keyClick(W(dlg), Qt::Key_Escape); break;
      case StopBy::Close: W(dlg)->close(); break;
    }
  });
  trigger.start();
  QTest::mouseClick(start, Qt::LeftButton);
  trigger.stop();
  QCoreApplication::processEvents();

  ASSERT_TRUE(asked);
  ASSERT_GE(boxes.boxes.size(), 2u);
  EXPECT_EQ(boxes.boxes[0].text, U("要停止吗？已写出的文件将被删除。"));
  EXPECT_EQ(boxes.boxes[0].icon, BoxIcon::Question);
  EXPECT_EQ(boxes.boxes[0].buttons, ui::BoxButtons::OkCancel);
  EXPECT_EQ(boxes.boxes[0].caption, QS(ui::ApplicationTitle()));
  EXPECT_FALSE(W(*progress)->isVisible());
  if (c.answer == BoxAnswer::Ok) {
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[1].text, U("已停止，没有留下任何文件。"));
    EXPECT_EQ(boxes.boxes[1].icon, BoxIcon::Information);
    EXPECT_EQ(ListFolder(dir.path()), before);
    EXPECT_EQ(LogList(dlg)->topLevelItemCount(), 0);
    // A confirmed close closes the window once the work has stopped.
    EXPECT_EQ(W(dlg)->isVisible(), c.by != StopBy::Close);
  } else {
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[1].text, c.merge ? U("合并成功") : U("分割成功"));
    // A merge's set had no checksum file: a line after its record says so.
    EXPECT_EQ(LogList(dlg)->topLevelItemCount(), c.merge ? 2 : 1);
    EXPECT_TRUE(W(dlg)->isVisible());
  }
  ExpectPagesBackAndInPlace();
}

INSTANTIATE_TEST_SUITE_P(
    Moments, StopDuringWork,
    ::testing::Values(StopCase{"split_escape_in_progress", false, StopBy::EscapeInProgress, BoxAnswer::Ok},
                      StopCase{"split_escape_cancelled", false, StopBy::EscapeInProgress, BoxAnswer::Cancel},
                      StopCase{"split_close", false, StopBy::Close, BoxAnswer::Ok},
                      StopCase{"merge_escape_in_main_window", true, StopBy::EscapeInMainWindow, BoxAnswer::Ok},
                      StopCase{"merge_escape_in_progress", true, StopBy::EscapeInProgress, BoxAnswer::Ok},
                      StopCase{"merge_close_cancelled", true, StopBy::Close, BoxAnswer::Cancel}),
    CaseName());

// The work ends while the stop question is up, unanswered: the question is
// taken down and the run goes on to its outcome as if it had not been asked.
// Nothing is deleted, the set is logged, and a question that came from a
// close or from Return does not close the window afterwards. Real boxes: the
// question must be gone from the screen when the outcome comes.
enum class AskBy { EscapeInProgress, Close, ReturnInMainWindow };
struct LateStopCase {
  const char* name;
  bool merge;
  AskBy by;
};

class StopAskedAtTheEnd : public ::testing::TestWithParam<LateStopCase> {};

TEST_P(StopAskedAtTheEnd, TheQuestionGoesAndTheOutcomeStays) {
  const LateStopCase& c = GetParam();
  TempDir dir;
  ThreadNotingFiles files;
  ScriptedChooser chooser;
  ui::CMainDlg dlg{files};
  dlg.CreateTopLevel();
  W(dlg)->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(W(dlg)));
  const std::string joined = PatternBytes(6 * 1024 + 17, 4);
  ui::CProgressDlg* progress = nullptr;
  QPushButton* start = nullptr;
  if (c.merge) {
    for (int i = 0; i < 7; ++i) {
      WriteFile(dir / ("m.00" + std::to_string(i + 1)), joined.substr(static_cast<std::size_t>(i) * 1024, 1024));
    }
    WriteFile(dir / "m.duv", "m.bin");
    Tabs(dlg)->setCurrentIndex(1);
    dlg.MergePage().OpenSet(dir / "m.001");
    progress = &dlg.MergePage().ProgressWindow();
    start = Item<QPushButton>(dlg.MergePage(), merge::kStart);
  } else {
    WriteFile(dir / "long.bin", joined);
    dlg.SplitPage().ChooseSource(dir / "long.bin");
    QTest::keyClicks(Item<QLineEdit>(dlg.SplitPage(), split::kPieceSize), "1");
    progress = &dlg.SplitPage().ProgressWindow();
    start = Item<QPushButton>(dlg.SplitPage(), split::kStart);
  }
  ASSERT_TRUE(start->isEnabled());

  files.delay = 30ms;
  const QString question = U("要停止吗？已写出的文件将被删除。");
  const QString outcome = c.merge ? U("合并成功") : U("分割成功");
  bool asked = false, questionUpAtOutcome = true, heldAtOutcome = true;
  QStringList seen;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (!asked && dlg.Runner().IsRunning() && W(*progress)->isVisible()) {
      asked = true;
      // From a call of its own: the question's loop runs inside it, and this
      // clock must go on meanwhile.
      QTimer::singleShot(0, W(dlg), [&] {
        switch (c.by) {
          case AskBy::EscapeInProgress: QTest::keyClick(W(*progress), Qt::Key_Escape); break;
          case AskBy::Close: W(dlg)->close(); break;
          case AskBy::ReturnInMainWindow: QTest::keyClick(W(dlg), Qt::Key_Return); break;
        }
      });
      return;
    }
    QMessageBox* questionBox = nullptr;
    QMessageBox* outcomeBox = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (!box || !box->isVisible()) continue;
      if (seen.isEmpty() || seen.back() != box->text()) seen << box->text();
      if (box->text() == question) questionBox = box;
      if (box->text() == outcome) outcomeBox = box;
    }
    if (outcomeBox) {
      questionUpAtOutcome = questionBox != nullptr;
      // What the question held is free again: the progress window and the
      // main window are not left disabled under the outcome.
      heldAtOutcome = !W(dlg)->isEnabled() || (W(*progress)->isVisible() && !W(*progress)->isEnabled());
      // tools/screenshots: the screen as the outcome comes up.
      const QString shots = qEnvironmentVariable("FENDRILL_SHOTS_DIR");
      if (!shots.isEmpty() && QGuiApplication::primaryScreen()) {
        QTest::qWait(300);
        QGuiApplication::primaryScreen()->grabWindow(0).save(shots + "/stop-asked-at-the-end-" + c.name + ".png");
      }
      outcomeBox->buttons().front()->click();
    }
    // The question itself is never answered.
  });
  poll.start();
  QTest::mouseClick(start, Qt::LeftButton);
  QCoreApplication::processEvents();
  poll.stop();

  ASSERT_TRUE(asked);
  EXPECT_EQ(seen, (QStringList{question, outcome}));
  EXPECT_FALSE(questionUpAtOutcome);
  EXPECT_FALSE(heldAtOutcome);
  EXPECT_FALSE(dlg.Runner().StopRequested());
  EXPECT_FALSE(dlg.Runner().IsRunning());
  for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_FALSE(qobject_cast<QMessageBox*>(w) && w->isVisible());
  // Nothing was deleted: the work stands, and is logged.
  if (c.merge) {
    EXPECT_TRUE(ReadFile(dir / "m.bin") == joined);
  } else {
    EXPECT_EQ(ListFolder(dir / "long.bin子文件").size(), 7u + 2u);  // seven pieces, the name file, the checksums
  }
  EXPECT_EQ(LogList(dlg)->topLevelItemCount(), c.merge ? 2 : 1);  // a merge's set had no checksum file
  // The window stays, now and once the posted calls have run.
  QTest::qWait(50);
  EXPECT_TRUE(W(dlg)->isVisible());
  EXPECT_FALSE(start->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Moments, StopAskedAtTheEnd,
                         ::testing::Values(LateStopCase{"split_escape_in_progress", false, AskBy::EscapeInProgress},
                                           LateStopCase{"split_close", false, AskBy::Close},
                                           LateStopCase{"split_return_in_main_window", false,
                                                        AskBy::ReturnInMainWindow},
                                           LateStopCase{"merge_escape_in_progress", true, AskBy::EscapeInProgress},
                                           LateStopCase{"merge_close", true, AskBy::Close}),
                         CaseName());

// Once the outcome is being told the work is decided: Escape, Return or a
// close in the main window (where a key goes when no window manager hands
// the box the keyboard) neither asks to stop nor closes, and the set stays.
TEST_F(WorkerRun, KeysAndACloseDuringTheOutcomeAskNothingAndKeepTheSet) {
  WriteFile(dir / "s.bin", PatternBytes(3000, 6));
  chooser.picks.push_back(QS(dir / "s.bin"));
  QTest::mouseClick(Item<QPushButton>(dlg.SplitPage(), split::kBrowse), Qt::LeftButton);
  QTest::keyClicks(Item<QLineEdit>(dlg.SplitPage(), split::kPieceSize), "1");
  boxes.onBox = [this](const SeenBox& box) {
    if (box.text != U("分割成功")) return;
    QTest::keyClick(W(dlg), Qt::Key_Escape);
    QTest::keyClick(W(dlg), Qt::Key_Return);
    W(dlg)->close();
  };
  QTest::mouseClick(Item<QPushButton>(dlg.SplitPage(), split::kStart), Qt::LeftButton);
  QCoreApplication::processEvents();
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, U("分割成功"));
  EXPECT_TRUE(W(dlg)->isVisible());
  EXPECT_FALSE(dlg.Runner().StopRequested());
  EXPECT_EQ(ListFolder(dir / "s.bin子文件"),
            (std::vector<std::string>{"s.bin.001", "s.bin.002", "s.bin.003", "s.bin.duv", "s.bin.sha256"}));
  EXPECT_EQ(LogList(dlg)->topLevelItemCount(), 1);
}

// The memory an operation copies through cannot be had: the file layer says
// NoMemory (as the copy buffer does), or an allocation fails outright. The
// page says so in its own words, writes nothing, keeps its fields, and a
// second try once memory is there succeeds.
class OutOfMemoryFiles : public WatchedFiles {
 public:
  enum Failure { kNone, kFileLayer, kAllocation };
  std::atomic<Failure> failure{kNone};
  void Called(const std::string& call, bool) override {
    if (call != "CopyFast") return;
    if (failure == kFileLayer) ThrowFileError("buffer", FileFault::NoMemory);
    if (failure == kAllocation) throw std::bad_alloc();
  }
};

struct MemoryCase {
  const char* name;
  bool merge;
  OutOfMemoryFiles::Failure failure;
  const char* text;
};

class NoMemory : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(NoMemory, IsSaidWritesNothingAndKeepsTheFields) {
  const MemoryCase& c = GetParam();
  TempDir dir;
  OutOfMemoryFiles files;
  BoxAnswers boxes;
  ui::CMainDlg dlg{files};
  dlg.CreateTopLevel();
  W(dlg)->show();
  ui::CLayoutDialog* page = nullptr;
  std::vector<int> fields;
  QPushButton* start = nullptr;
  std::string written;
  const std::string joined = PatternBytes(2348, 3);
  if (c.merge) {
    WriteFile(dir / "a.001", joined.substr(0, 1024));
    WriteFile(dir / "a.002", joined.substr(1024, 1024));
    WriteFile(dir / "a.003", joined.substr(2048));
    WriteFile(dir / "a.duv", "a.bin");
    Tabs(dlg)->setCurrentIndex(1);
    dlg.MergePage().OpenSet(dir / "a.001");
    page = &dlg.MergePage();
    fields = {merge::kPath, merge::kPieceCount, merge::kMergedName, merge::kMergedSize};
    start = Item<QPushButton>(dlg.MergePage(), merge::kStart);
    written = dir / "a.bin";
  } else {
    WriteFile(dir / "s.bin", joined);
    dlg.SplitPage().ChooseSource(dir / "s.bin");
    QTest::keyClicks(Item<QLineEdit>(dlg.SplitPage(), split::kPieceSize), "1");
    page = &dlg.SplitPage();
    fields = {split::kPath, split::kSourceSize, split::kPieceSize, split::kExpectedCount};
    start = Item<QPushButton>(dlg.SplitPage(), split::kStart);
    written = dir / "s.bin子文件";
  }
  ASSERT_TRUE(boxes.boxes.empty());
  std::vector<QString> before;
  for (int id : fields) before.push_back(Text(*page, id));
  const std::vector<std::string> folderBefore = ListFolder(dir.path());

  files.failure = c.failure;
  QTest::mouseClick(start, Qt::LeftButton);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, U(c.text));
  EXPECT_EQ(boxes.boxes[0].icon, BoxIcon::Exclamation);
  EXPECT_EQ(boxes.boxes[0].caption, QS(ui::ApplicationTitle()));
  EXPECT_EQ(boxes.boxes[0].holds, ui::BoxHolds::TopLevel);
  EXPECT_EQ(ListFolder(dir.path()), folderBefore);
  EXPECT_FALSE(std::filesystem::exists(written));
  for (std::size_t i = 0; i < fields.size(); ++i) EXPECT_EQ(Text(*page, fields[i]), before[i]) << fields[i];
  EXPECT_TRUE(start->isEnabled());
  EXPECT_EQ(LogList(dlg)->topLevelItemCount(), 0);
  EXPECT_FALSE(W(c.merge ? dlg.MergePage().ProgressWindow() : dlg.SplitPage().ProgressWindow())->isVisible());

  // With memory to be had, the same press goes through.
  files.failure = OutOfMemoryFiles::kNone;
  QTest::mouseClick(start, Qt::LeftButton);
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(boxes.boxes[1].text, c.merge ? U("合并成功") : U("分割成功"));
  EXPECT_EQ(LogList(dlg)->topLevelItemCount(), c.merge ? 2 : 1);  // a merge's set had no checksum file
  EXPECT_TRUE(std::filesystem::exists(written));
}

INSTANTIATE_TEST_SUITE_P(
    Operations, NoMemory,
    ::testing::Values(
        MemoryCase{"split_file_layer", false, OutOfMemoryFiles::kFileLayer, "没有足够的内存来进行分割操作"},
        MemoryCase{"split_allocation", false, OutOfMemoryFiles::kAllocation, "没有足够的内存来进行分割操作"},
        MemoryCase{"merge_file_layer", true, OutOfMemoryFiles::kFileLayer, "内存不足，不能进行合并操作"},
        MemoryCase{"merge_allocation", true, OutOfMemoryFiles::kAllocation, "内存不足，不能进行合并操作"}),
    CaseName());

// What the worker says reaches the window a whole step at a time: the window
// shows itself with its first step, a range empties the bar, and the last
// step is painted before the window hides.
TEST(CrossingProgress, HandsTheWindowWholeStepsOnly) {
  ui::CProgressDlg window;
  window.Create(nullptr);
  ui::CCrossingProgress crossing(window);
  ProgressWatch watch(window);

  crossing.Show();
  crossing.SetText("正在合并");
  crossing.SetRange(5);
  crossing.Flush();
  EXPECT_FALSE(W(window)->isVisible()) << "shown before its first step was whole";
  EXPECT_EQ(Text(window, layouts::progress::kText), U("正在分割..."));

  crossing.SetPos(1);
  crossing.Flush();
  EXPECT_TRUE(W(window)->isVisible());
  EXPECT_EQ(Text(window, layouts::progress::kText), U("正在合并"));
  EXPECT_EQ(Item<QProgressBar>(window, progress::kBar)->value(), 1);
  EXPECT_EQ(Item<QProgressBar>(window, progress::kBar)->maximum(), 5);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(W(window)));

  // A position, then a new range: the bar starts empty on the new range.
  crossing.SetPos(3);
  crossing.SetRange(4);
  crossing.Repaint();
  crossing.Flush();
  EXPECT_EQ(Item<QProgressBar>(window, progress::kBar)->maximum(), 4);
  EXPECT_EQ(Item<QProgressBar>(window, progress::kBar)->value(), 0);

  // A text not yet followed by a position is still painted before hiding.
  crossing.SetText("正在合并 a.004");
  crossing.Hide();
  EXPECT_FALSE(W(window)->isVisible());
  ASSERT_FALSE(watch.seen.empty());
  EXPECT_EQ(watch.seen.back(), "正在合并 a.004 @0/4");
  for (const std::string& step : watch.seen) EXPECT_EQ(step.find("正在分割"), std::string::npos) << step;
}

}  // namespace
}  // namespace fendrill::test
