// What the window tests share: answers for the message boxes and the file
// chooser, a working directory that comes back, what the progress window and
// the main window painted, and a file service that notes the thread of each
// call and can be slowed down so that a run lasts.
#pragma once

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QTreeWidget>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QString>
#include <QThread>
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <set>
#include <filesystem>

#include "watched_files.h"
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "file_chooser.h"
#include "file_service.h"
#include "list_view.h"
#include "main_dlg.h"
#include "message_box.h"
#include "progress_dlg.h"
#include "qt_peer.h"
#include "resources.h"
#include "static_text.h"
#include "tab_strip.h"
#include "layouts.h"

namespace fendrill::test {

// A box as the test saw it.
struct SeenBox {
  const ui::CLayoutDialog* owner = nullptr;
  QString text;
  QString caption;
  ui::BoxIcon icon = ui::BoxIcon::None;
  ui::BoxButtons buttons = ui::BoxButtons::Ok;
  ui::BoxHolds holds = ui::BoxHolds::Owner;
};

// Every box is recorded instead of shown, and answered from `answers`
// (OK once they run out). `onBox` runs while the box would be up.
class BoxAnswers {
 public:
  BoxAnswers();
  ~BoxAnswers();
  std::vector<SeenBox> boxes;
  std::deque<ui::BoxAnswer> answers;
  std::function<void(const SeenBox&)> onBox;
};

// The chooser hands over the paths in turn; a null string is a cancel, and
// so is running out of them.
class ScriptedChooser : public ui::CFileChooser {
 public:
  ScriptedChooser();
  ~ScriptedChooser() override;
  std::optional<std::string> ChooseOpenFile(ui::CLayoutDialog* owner, const std::string& filter,
                                            const std::string& key) override;
  std::deque<QString> picks;
  std::vector<QString> filters;
};

// Changes the process's current directory for the test's length.
class ChangeDir {
 public:
  explicit ChangeDir(const std::filesystem::path& to);
  ~ChangeDir();

 private:
  std::filesystem::path previous_;
};

// What the progress window showed each time it was painted ("text @pos/upper",
// a step painted twice counted once), how often it was painted and shown.
struct ProgressWatch : QObject {
  explicit ProgressWatch(ui::CProgressDlg& w);
  bool eventFilter(QObject* o, QEvent* e) override;
  ui::CProgressDlg& dlg;
  std::vector<std::string> seen;
  int paints = 0;
  int shows = 0;
};

// Counts a window's own paints and moves, and those that came while its
// runner had an operation going.
struct WindowWatch : QObject {
  explicit WindowWatch(ui::CMainDlg& w);
  bool eventFilter(QObject* o, QEvent* e) override;
  ui::CMainDlg& dlg;
  int paints = 0;
  int paintsWhileRunning = 0;
  int movesWhileRunning = 0;
};

// The real file system; every call notes the thread it came on, and each
// file made for writing or opened for reading waits `delay` first.
class ThreadNotingFiles : public WatchedFiles {
 public:
  void Called(const std::string& call, bool opensOrMakes) override;

  // The threads that made the calls, since the last Clear.
  std::set<QThread*> Threads();
  void Clear();
  std::chrono::milliseconds delay{0};

 private:
  void Note(bool wait);
  std::mutex mutex_;
  std::set<QThread*> threads_;
};

// Names a parameterised case by its `name` field: readable, and stable when
// cases are added or reordered.
struct CaseName {
  template <typename Param>
  std::string operator()(const ::testing::TestParamInfo<Param>& info) const {
    return std::string(info.param.name);
  }
};

// `seen` holds steps of `expected` only, in their order, and ends with the
// last of them.
void ExpectStepsInOrder(const std::vector<std::string>& seen, const std::vector<std::string>& expected);

QString QS(const std::string& s);
QString U(const char* utf8);
// The window grabbed as a person would see it.
QImage Grab(QWidget& w);
QImage Grab(ui::CLayoutDialog& w);

// The widgets behind the window layer's dialogs.
inline QWidget* W(const ui::CLayoutDialog& dlg) { return ui::QtWindow(dlg); }
template <typename T>
T* Item(const ui::CLayoutDialog& dlg, int id) {
  return ui::QtControlAs<T>(dlg, id);
}
inline ui::CTabStrip* Tabs(const ui::CMainDlg& dlg) {
  return ui::QtControlAs<ui::CTabStrip>(dlg, layouts::main::kTabStrip);
}
inline ui::CListView* LogList(const ui::CMainDlg& dlg) {
  return ui::QtControlAs<ui::CListView>(const_cast<ui::CMainDlg&>(dlg).LogPage(), layouts::log::kList);
}
inline QWidget* Border(const ui::CLayoutDialog& dlg) { return dlg.GetPeer().m_border; }
inline const std::vector<QWidget*>& CaptionZones(const ui::CLayoutDialog& dlg) { return dlg.GetPeer().m_zones; }
inline QString Text(const ui::CLayoutDialog& dlg, int id) { return QString::fromStdString(dlg.GetItemText(id)); }

}  // namespace fendrill::test
