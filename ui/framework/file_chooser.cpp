#include "file_chooser.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QSettings>
#include <QTreeView>

namespace fendrill::ui {

namespace {

// Room for the detail view's columns: a size such as "75.3 KiB" and a full
// date and time are read whole.
constexpr int kChooserWidth = 840, kChooserHeight = 460;
constexpr int kNameColumn = 290, kSizeColumn = 100, kTypeColumn = 110, kDateColumn = 180;

class PlatformFileChooser : public FileChooser {
 public:
  std::optional<QString> ChooseOpenFile(QWidget* owner, const QString& filter, const QString& key) override {
    QSettings settings = ChooserSettings();
    const QString lastKey = QStringLiteral("choosers/%1/lastFolder").arg(key);
    QFileDialog dialog(owner, QString(), settings.value(lastKey).toString(), filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setOption(QFileDialog::ReadOnly, false);
    dialog.resize(kChooserWidth, kChooserHeight);
    if (auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
      const int widths[] = {kNameColumn, kSizeColumn, kTypeColumn, kDateColumn};
      for (int i = 0; i < 4; ++i) details->header()->resizeSection(i, widths[i]);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    const QFileInfo chosen(dialog.selectedFiles().constFirst());
    // The next chooser of this kind opens where this one left off, in this
    // run and the next; the process's current directory stays where it is.
    settings.setValue(lastKey, chosen.absolutePath());
    return chosen.absoluteFilePath();
  }
};

FileChooser*& Override() {
  static FileChooser* chooser = nullptr;
  return chooser;
}

}  // namespace

QSettings ChooserSettings() {
  // $XDG_CONFIG_HOME/fendrill/fendrill.conf
  return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("fendrill"),
                   QStringLiteral("fendrill"));
}

FileChooser& CurrentFileChooser() {
  static PlatformFileChooser platform;
  return Override() ? *Override() : platform;
}

void SetFileChooser(FileChooser* chooser) { Override() = chooser; }

}  // namespace fendrill::ui
