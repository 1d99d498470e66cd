#include "file_chooser.h"

#include <QFileDialog>
#include <QFileInfo>

namespace fendrill::ui {

namespace {

class PlatformFileChooser : public FileChooser {
 public:
  std::optional<QString> ChooseOpenFile(QWidget* owner, const QString& filter) override {
    QString path = QFileDialog::getOpenFileName(owner, QString(), m_lastFolder, filter);
    if (path.isEmpty()) return std::nullopt;
    // The next chooser opens where this one left off; the process's current
    // directory stays where it is.
    m_lastFolder = QFileInfo(path).absolutePath();
    return QFileInfo(path).absoluteFilePath();
  }

 private:
  QString m_lastFolder;
};

FileChooser*& Override() {
  static FileChooser* chooser = nullptr;
  return chooser;
}

}  // namespace

FileChooser& CurrentFileChooser() {
  static PlatformFileChooser platform;
  return Override() ? *Override() : platform;
}

void SetFileChooser(FileChooser* chooser) { Override() = chooser; }

}  // namespace fendrill::ui
