// Drives the real window, offscreen, for one split or one merge, as a person
// would: the file is chosen through the chooser, the fields are filled, the
// start button is pressed and every box is answered OK. Prints the seconds
// from the press to the end of the operation (the time the window's user
// waits; for a merge, the open button's press is counted too); the exit status is 0 only when the operation reported
// success.
//   fendrill-window-bench split <file> <piece size> [KB|MB|BYTE]   (default MB)
//   fendrill-window-bench merge <first piece> <merged file>
//   fendrill-window-bench <file> <piece size in MB>                (a split, as before)
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>

#include "fendrill_app.h"
#include "file_chooser.h"
#include "main_dlg.h"
#include "layouts.h"
#include "message_box.h"
#include "qt_peer.h"
#include "split.h"

namespace {

using namespace fendrill::ui;

namespace ids = fendrill::layouts;

class OneFile : public CFileChooser {
 public:
  explicit OneFile(std::string path) : m_path(std::move(path)) {}
  std::optional<std::string> ChooseOpenFile(CLayoutDialog*, const std::string&, const std::string&) override {
    return m_path;
  }

 private:
  std::string m_path;
};

int Usage(const char* self) {
  std::fprintf(stderr,
               "usage: %s split <file> <piece size> [KB|MB|BYTE]\n"
               "       %s merge <first piece> <merged file>\n",
               self, self);
  return 2;
}

// Presses `button` and returns the seconds until the operation it starts has
// ended: the click returns when the runner does.
double TimedClick(QWidget* button) {
  const auto start = std::chrono::steady_clock::now();
  QTest::mouseClick(button, Qt::LeftButton);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return took.count();
}

int UnitIndex(const char* name) {
  if (std::strcmp(name, "KB") == 0) return fendrill::kUnitKB;
  if (std::strcmp(name, "MB") == 0) return fendrill::kUnitMB;
  if (std::strcmp(name, "BYTE") == 0) return fendrill::kUnitByte;
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  const char* self = argv[0];
  if (argc < 3) return Usage(self);
  const bool merge = std::strcmp(argv[1], "merge") == 0;
  const bool split = std::strcmp(argv[1], "split") == 0;
  const char* const* args = (merge || split) ? argv + 2 : argv + 1;
  const int nargs = (merge || split) ? argc - 2 : argc - 1;
  if (merge ? nargs != 2 : (nargs < 2 || nargs > 3)) return Usage(self);
  const int unit = (!merge && nargs == 3) ? UnitIndex(args[2]) : fendrill::kUnitMB;
  if (unit < 0) return Usage(self);

  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  CFendrillApp app(argc, argv);
  bool succeeded = false;
  SetMessageBoxHook([&](const BoxRequest& box) {
    succeeded = succeeded || box.icon == BoxIcon::Information;
    std::fprintf(stderr, "%s\n", box.text.c_str());
    return BoxAnswer::Ok;
  });
  OneFile chooser(args[0]);
  SetFileChooser(&chooser);

  CMainDlg dlg;
  dlg.CreateTopLevel();
  QtWindow(dlg)->show();
  double took = 0;
  if (merge) {
    // Opening the first piece measures the set, as the terminal's merge does
    // before it joins: both presses are timed.
    CMergePage& page = dlg.MergePage();
    took = TimedClick(QtControlAs<QPushButton>(page, ids::merge::kOpen));
    succeeded = false;  // only the merge's own notice counts
    QtControlAs<QLineEdit>(page, ids::merge::kMergedName)->setText(QString::fromLocal8Bit(args[1]));
    took += TimedClick(QtControlAs<QPushButton>(page, ids::merge::kStart));
  } else {
    CSplitPage& page = dlg.SplitPage();
    QTest::mouseClick(QtControlAs<QPushButton>(page, ids::split::kBrowse), Qt::LeftButton);
    QtControlAs<QComboBox>(page, ids::split::kUnit)->setCurrentIndex(unit);
    QtControlAs<QLineEdit>(page, ids::split::kPieceSize)->setText(QString::fromLocal8Bit(args[1]));
    took = TimedClick(QtControlAs<QPushButton>(page, ids::split::kStart));
  }
  SetFileChooser(nullptr);
  std::printf("%.3f\n", took);
  return succeeded ? 0 : 1;
}
