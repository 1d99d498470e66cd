// The open-file chooser, behind an interface so tests can answer it.
#pragma once

#include <QString>
#include <QWidget>
#include <optional>

namespace fendrill::ui {

class FileChooser {
 public:
  virtual ~FileChooser() = default;
  // The full path of the chosen file; nothing when the user cancels. An
  // empty filter shows every file.
  virtual std::optional<QString> ChooseOpenFile(QWidget* owner, const QString& filter) = 0;
};

// The chooser in use: the platform's, unless a test put its own in place.
FileChooser& CurrentFileChooser();
// nullptr puts the platform's chooser back.
void SetFileChooser(FileChooser* chooser);

inline std::optional<QString> ChooseOpenFile(QWidget* owner, const QString& filter = {}) {
  return CurrentFileChooser().ChooseOpenFile(owner, filter);
}

}  // namespace fendrill::ui
