/*
 * Stands in for the person at the windows. BoxAnswers and ScriptedChooser install themselves as
 * the message box hook and the file chooser when built and take themselves out when destroyed, so
 * each must outlive the calls it is to answer. Their queues are used up from the front.
 */
#include "ui_test_support.h"

#include <QEvent>

#include "layouts.h"

namespace fendrill::testing {

BoxAnswers::BoxAnswers() {
  ui::SetMessageBoxHook([this](const ui::BoxRequest& r) {
    boxes.push_back(r);
    // Runs before the queue is read, so the callback can still push the answer for this very box.
    if (onBox) onBox(r);
    if (answers.empty()) return ui::BoxAnswer::Ok;
    ui::BoxAnswer a = answers.front();
    answers.pop_front();
    return a;
  });
}
BoxAnswers::~BoxAnswers() { ui::SetMessageBoxHook({}); }

ScriptedChooser::ScriptedChooser() { ui::SetFileChooser(this); }
ScriptedChooser::~ScriptedChooser() { ui::SetFileChooser(nullptr); }

std::optional<QString> ScriptedChooser::ChooseOpenFile(QWidget*, const QString& filter) {
  filters.push_back(filter);
  if (picks.empty()) return std::nullopt;
  const QString pick = picks.front();
  picks.pop_front();
  if (pick.isNull()) return std::nullopt;
  return pick;
}

ProgressWatch::ProgressWatch(ui::CProgressDlg& w) : dlg(w) { w.installEventFilter(this); }

bool ProgressWatch::eventFilter(QObject* o, QEvent* e) {
  if (o != &dlg) return false;
  if (e->type() == QEvent::Paint) {
    std::string state = dlg.ItemText(layouts::kIdProgressText).toStdString() + " @" +
                        std::to_string(dlg.Bar()->value()) + "/" + std::to_string(dlg.Bar()->maximum());
    // Only neighbours are compared: "a @1/2", "a @1/2", "a @2/2" leaves two entries, but a state
    // that returns later is recorded again.
    if (seen.empty() || seen.back() != state) seen.push_back(state);
  }
  if (e->type() == QEvent::Show) ++shows;
  return false;
}

ChangeDir::ChangeDir(const std::filesystem::path& to) : previous_(std::filesystem::current_path()) {
  std::filesystem::current_path(to);
}
ChangeDir::~ChangeDir() { std::filesystem::current_path(previous_); }

QString QS(const std::string& s) { return QString::fromStdString(s); }

QImage Grab(QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); }

}  // namespace fendrill::testing
