#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QSettings>
#include <QTreeView>

#include "file_chooser.h"
#include "qt_peer.h"
#include "settings.h"
#include "text.h"

namespace fendrill::ui {

namespace {

// The chooser's own list writes sizes and dates in the system's language
// whatever the program's is: here they are written in the program's.
class CLocalisedFileList : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;
  QVariant data(const QModelIndex& index, int role) const override {
    if (role == Qt::DisplayRole && (index.column() == kSizeColumnIndex || index.column() == kDateColumnIndex)) {
      if (auto* files = qobject_cast<QFileSystemModel*>(sourceModel())) {
        const QModelIndex source = mapToSource(index);
        const QLocale locale;
        if (index.column() == kDateColumnIndex)
          return locale.toString(files->lastModified(source), QLocale::ShortFormat);
        if (files->isDir(source)) return QString();
        return locale.formattedDataSize(files->size(source), 1, QLocale::DataSizeTraditionalFormat);
      }
    }
    return QIdentityProxyModel::data(index, role);
  }

 private:
  static constexpr int kSizeColumnIndex = 1;
  static constexpr int kDateColumnIndex = 3;
};

// Room for the detail view's columns: a size such as "75.3 KiB" and a full
// date and time are read whole.
constexpr int kChooserWidth = 840, kChooserHeight = 460;
constexpr int kNameColumn = 290, kSizeColumn = 100, kTypeColumn = 110, kDateColumn = 180;

class CPlatformFileChooser : public CFileChooser {
 public:
  std::optional<std::string> ChooseOpenFile(CLayoutDialog* owner, const std::string& filter,
                                            const std::string& key) override {
    QSettings settings = ChooserSettings();
    const QString lastKey = QStringLiteral("choosers/%1/lastFolder").arg(Q(key));
    QFileDialog dialog(owner ? QtWindow(*owner) : nullptr, QString(), settings.value(lastKey).toString(), Q(filter));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setOption(QFileDialog::ReadOnly, false);
    dialog.setProxyModel(new CLocalisedFileList(&dialog));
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
    return ToUtf8(chosen.absoluteFilePath());
  }
};

CFileChooser*& Override() {
  static CFileChooser* chooser = nullptr;
  return chooser;
}

}  // namespace

QSettings ChooserSettings() {
  // $XDG_CONFIG_HOME/fendrill/fendrill.conf
  return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("fendrill"),
                   QStringLiteral("fendrill"));
}

CFileChooser& CurrentFileChooser() {
  static CPlatformFileChooser platform;
  return Override() ? *Override() : platform;
}

void SetFileChooser(CFileChooser* chooser) { Override() = chooser; }

}  // namespace fendrill::ui
