// Splits one file through the real window, offscreen: the file is chosen,
// the piece size typed and 开始分割 pressed as a person would, the boxes are
// answered OK. Prints the seconds from the press to the end of the split.
//   fendrill-window-bench <file> <piece size in MB>
#include <QApplication>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <optional>

#include "fendrill_app.h"
#include "file_chooser.h"
#include "main_dlg.h"
#include "message_box.h"

namespace {

class OneFile : public fendrill::ui::FileChooser {
 public:
  explicit OneFile(QString path) : m_path(std::move(path)) {}
  std::optional<QString> ChooseOpenFile(QWidget*, const QString&, const QString&) override { return m_path; }

 private:
  QString m_path;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <file> <piece size in MB>\n", argv[0]);
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  fendrill::ui::CFendrillApp app(argc, argv);
  using namespace fendrill::ui;
  bool succeeded = false;
  SetMessageBoxHook([&](const BoxRequest& box) {
    succeeded = succeeded || box.icon == BoxIcon::Information;
    std::fprintf(stderr, "%s\n", box.text.toUtf8().constData());
    return BoxAnswer::Ok;
  });
  OneFile chooser(QString::fromLocal8Bit(argv[1]));
  SetFileChooser(&chooser);

  CMainDlg dlg;
  dlg.CreateTopLevel();
  dlg.show();
  CSplitPage& page = dlg.SplitPage();
  QTest::mouseClick(page.Ui().browse, Qt::LeftButton);
  page.Ui().unit->setCurrentIndex(1);  // MB
  page.Ui().pieceSize->setText(QString::fromLocal8Bit(argv[2]));

  const auto start = std::chrono::steady_clock::now();
  QTest::mouseClick(page.Ui().start, Qt::LeftButton);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  SetFileChooser(nullptr);
  std::printf("%.3f\n", took.count());
  return succeeded ? 0 : 1;
}
