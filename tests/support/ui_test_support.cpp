/*
 * Lets window tests script a user's answers and record what the windows did. BoxAnswers and
 * ScriptedChooser register with the window layer on construction and clear that registration on
 * destruction. The two watches are event filters that count and record, then return false so that
 * the window still handles the event. ThreadNotingFiles collects the calling threads under a
 * mutex.
 */
#include "ui_test_support.h"

#include <QEvent>
#include <QProgressBar>
#include <algorithm>
#include <gtest/gtest.h>
#include <thread>

#include "layouts.h"

namespace fendrill::test {

BoxAnswers::BoxAnswers() {
  // The hook captures this, so the object must stay where it is until the destructor clears the
  // hook. The box is recorded and onBox run before answers is read, so onBox can still queue the
  // answer to its own box.
  ui::SetMessageBoxHook([this](const ui::BoxRequest& r) {
    boxes.push_back(SeenBox{r.owner, QS(r.text), QS(r.caption), r.icon, r.buttons, r.holds});
    if (onBox) onBox(boxes.back());
    if (answers.empty()) return ui::BoxAnswer::Ok;
    ui::BoxAnswer a = answers.front();
    answers.pop_front();
    return a;
  });
}
BoxAnswers::~BoxAnswers() { ui::SetMessageBoxHook({}); }

ScriptedChooser::ScriptedChooser() { ui::SetFileChooser(this); }
ScriptedChooser::~ScriptedChooser() { ui::SetFileChooser(nullptr); }

std::optional<std::string> ScriptedChooser::ChooseOpenFile(ui::CLayoutDialog*, const std::string& filter,
                                                           const std::string&) {
  filters.push_back(QS(filter));
  if (picks.empty()) return std::nullopt;
  const QString pick = picks.front();
  picks.pop_front();
  // An empty but non-null string is not a cancel: it is returned as a path.
  if (pick.isNull()) return std::nullopt;
  return pick.toStdString();
}

ProgressWatch::ProgressWatch(ui::CProgressDlg& w) : dlg(w) { W(w)->installEventFilter(this); }

bool ProgressWatch::eventFilter(QObject* o, QEvent* e) {
  if (o != W(dlg)) return false;
  if (e->type() == QEvent::Paint) {
    ++paints;
    auto* bar = Item<QProgressBar>(dlg, layouts::progress::kBar);
    std::string state = dlg.GetItemText(layouts::progress::kText) + " @" + std::to_string(bar->value()) + "/" +
                        std::to_string(bar->maximum());
    // Compared with the last entry only, so a state that comes back after a different one is
    // listed again.
    if (seen.empty() || seen.back() != state) seen.push_back(state);
  }
  if (e->type() == QEvent::Show) ++shows;
  return false;
}

WindowWatch::WindowWatch(ui::CMainDlg& w) : dlg(w) { W(w)->installEventFilter(this); }

bool WindowWatch::eventFilter(QObject* o, QEvent* e) {
  if (o != W(dlg)) return false;
  if (e->type() == QEvent::Paint) {
    ++paints;
    if (dlg.Runner().IsRunning()) ++paintsWhileRunning;
  }
  if (e->type() == QEvent::Move && dlg.Runner().IsRunning()) ++movesWhileRunning;
  return false;
}

void ThreadNotingFiles::Note(bool wait) {
  {
    // The lock ends with this block, before the sleep, so a slowed call does not hold up other
    // threads.
    std::lock_guard lock(mutex_);
    threads_.insert(QThread::currentThread());
  }
  if (wait && delay.count() > 0) std::this_thread::sleep_for(delay);
}

void ThreadNotingFiles::Called(const std::string&, bool opensOrMakes) { Note(opensOrMakes); }

std::set<QThread*> ThreadNotingFiles::Threads() {
  std::lock_guard lock(mutex_);
  return threads_;
}
void ThreadNotingFiles::Clear() {
  std::lock_guard lock(mutex_);
  threads_.clear();
}

ChangeDir::ChangeDir(const std::filesystem::path& to) : previous_(std::filesystem::current_path()) {
  std::filesystem::current_path(to);
}
ChangeDir::~ChangeDir() { std::filesystem::current_path(previous_); }

// With expected A, B, C, seen A, C passes; C, A fails because the search resumes after C; A, B
// fails the final check. A step repeated in seen must be repeated in expected.
void ExpectStepsInOrder(const std::vector<std::string>& seen, const std::vector<std::string>& expected) {
  ASSERT_FALSE(seen.empty());
  auto next = expected.begin();
  for (const std::string& step : seen) {
    auto at = std::find(next, expected.end(), step);
    ASSERT_NE(at, expected.end()) << "painted out of order or unexpected: " << step;
    next = at + 1;
  }
  EXPECT_EQ(seen.back(), expected.back());
}

QString QS(const std::string& s) { return QString::fromStdString(s); }
QString U(const char* utf8) { return QString::fromUtf8(utf8); }

QImage Grab(QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); }
QImage Grab(ui::CLayoutDialog& w) { return Grab(*W(w)); }

}  // namespace fendrill::test
