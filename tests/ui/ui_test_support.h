// What the window tests share: answers for the message boxes and the file
// chooser, a main window made as the start routine makes it, and a working
// directory that comes back.
#pragma once

#include <QImage>
#include <QString>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "file_chooser.h"
#include "progress_dlg.h"
#include "main_dlg.h"
#include "message_box.h"

namespace fendrill::testing {

// Every box is recorded instead of shown, and answered from `answers`
// (OK once they run out). `onBox` runs while the box would be up.
class BoxAnswers {
 public:
  BoxAnswers();
  ~BoxAnswers();
  std::vector<ui::BoxRequest> boxes;
  std::deque<ui::BoxAnswer> answers;
  std::function<void(const ui::BoxRequest&)> onBox;
};

// The chooser hands over the paths in turn; a null string is a cancel, and
// so is running out of them.
class ScriptedChooser : public ui::FileChooser {
 public:
  ScriptedChooser();
  ~ScriptedChooser() override;
  std::optional<QString> ChooseOpenFile(QWidget* owner, const QString& filter) override;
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
// a step painted twice counted once), and how often it was shown.
struct ProgressWatch : QObject {
  explicit ProgressWatch(ui::CProgressDlg& w);
  bool eventFilter(QObject* o, QEvent* e) override;
  ui::CProgressDlg& dlg;
  std::vector<std::string> seen;
  int shows = 0;
};

QString QS(const std::string& s);
// The window grabbed as a person would see it.
QImage Grab(QWidget& w);

}  // namespace fendrill::testing
