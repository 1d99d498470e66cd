// The open-file chooser, behind an interface so tests can answer it.
#pragma once

#include <QSettings>
#include <QString>
#include <QWidget>
#include <optional>

namespace fendrill::ui {

class FileChooser {
 public:
  virtual ~FileChooser() = default;
  // The full path of the chosen file; nothing when the user cancels. An
  // empty filter shows every file. Choosers of one `key` share the folder
  // they open in: the last one chosen from, kept across runs.
  virtual std::optional<QString> ChooseOpenFile(QWidget* owner, const QString& filter, const QString& key) = 0;
};

// Where the choosers keep their folders: the user's settings file in the XDG
// config folder.
QSettings ChooserSettings();

// The chooser in use: the platform's, unless a test put its own in place.
FileChooser& CurrentFileChooser();
// nullptr puts the platform's chooser back.
void SetFileChooser(FileChooser* chooser);

inline std::optional<QString> ChooseOpenFile(QWidget* owner, const QString& key, const QString& filter = {}) {
  return CurrentFileChooser().ChooseOpenFile(owner, filter, key);
}

}  // namespace fendrill::ui
