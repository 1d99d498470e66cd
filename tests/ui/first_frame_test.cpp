// The window's start: what its first frame needs is loaded before it, the
// rest after it or when it is used, and nothing looks different for it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QGroupBox>
#include <QProcess>
#include <QTimer>
#include <ostream>
#include <string>
#include <vector>

#include "font.h"
#include "baked_icons.h"
#include "group_box.h"
#include "icon_drawing.h"
#include "layouts.h"
#include "ui_test_support.h"

namespace fendrill::test {
namespace {

using ui::CMainDlg;

// Group boxes: drawn without the image plugins, exactly as the style draws
// its own.
struct BoxCase {
  const char* name;
  const char* title;
  bool checkable;
  bool checked;
  bool enabled;
  QSize size;
};

void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }

class GroupBoxLook : public ::testing::TestWithParam<BoxCase> {};

QImage Drawn(QGroupBox& box, const BoxCase& c) {
  box.setFont(ui::DialogFont());
  box.setCheckable(c.checkable);
  if (c.checkable) box.setChecked(c.checked);
  box.setEnabled(c.enabled);
  box.resize(c.size);
  QImage image(c.size, QImage::Format_ARGB32);
  image.fill(Qt::magenta);
  box.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

TEST_P(GroupBoxLook, MatchesTheStylesOwn) {
  const BoxCase& c = GetParam();
  ASSERT_FALSE(ui::GroupBoxFramePicture().isNull());
  QGroupBox theirs(QString::fromUtf8(c.title));
  ui::CGroupBox ours(QString::fromUtf8(c.title));
  const QImage want = Drawn(theirs, c);
  const QImage got = Drawn(ours, c);
  EXPECT_EQ(got, want);
  // The frame is there: not every pixel is the background or the window.
  int framePixels = 0;
  for (int y = 0; y < got.height(); ++y)
    for (int x = 0; x < 3; ++x) framePixels += got.pixel(x, y) != QColor(Qt::magenta).rgb();
  EXPECT_GT(framePixels, 0);
}

INSTANTIATE_TEST_SUITE_P(Boxes, GroupBoxLook,
                         ::testing::Values(BoxCase{"untitled", "", false, false, true, {300, 60}},
                                           BoxCase{"titled", "相关软件", false, false, true, {140, 120}},
                                           BoxCase{"titled_disabled", "相关软件", false, false, false, {140, 120}},
                                           BoxCase{"checkable_on", "选项", true, true, true, {160, 80}},
                                           BoxCase{"checkable_off", "选项", true, false, true, {160, 80}},
                                           BoxCase{"untitled_small", "", false, false, true, {14, 14}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The icons drawn when the program was built are the icons the program
// draws from its SVGs: the same pixels, whether drawn then or now.
TEST(FirstFrame, BakedIconsAreTheDrawnOnes) {
  ASSERT_FALSE(ui::BakedIcons().empty());
  bool appIconAt256 = false;
  for (const ui::CBakedIcon& baked : ui::BakedIcons()) {
    QFile file(QStringLiteral(":/fendrill/icons/%1.svg").arg(baked.resource));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << baked.resource;
    const QImage drawn = ui::DrawIcon(file.readAll(), baked.size, baked.drawnSize);
    ASSERT_EQ(drawn.size(), QSize(baked.size, baked.size)) << baked.resource;
    const QImage shown = ui::IconPixmap(baked.resource, baked.size, baked.drawnSize).toImage();
    EXPECT_EQ(shown.convertToFormat(QImage::Format_ARGB32), drawn.convertToFormat(QImage::Format_ARGB32))
        << baked.resource << " at " << baked.size;
    appIconAt256 |= baked.resource == layouts::kAppIcon && baked.size == 256;
  }
  EXPECT_TRUE(appIconAt256);
  // A size nobody baked is drawn when asked for.
  const QImage odd = ui::IconPixmap(layouts::kAppIcon, 20).toImage();
  EXPECT_EQ(odd.size(), QSize(20, 20));
  EXPECT_GT(qAlpha(odd.pixel(10, 10)), 0);
}

// The other pictures decoded when the program was built are the ones it
// would decode now, as the pixmaps it draws.
TEST(FirstFrame, BakedPicturesAreTheDecodedOnes) {
  QFile caption(QStringLiteral(":/fendrill/cap.bmp"));
  ASSERT_TRUE(caption.open(QIODevice::ReadOnly));
  const struct {
    const char* name;
    QImage decoded;
  } rows[] = {{ui::kBakedCaption, ui::DecodeBmp(caption.readAll())},
              {ui::kBakedGroupBoxFrame, ui::ReadGroupBoxFrame()}};
  for (const auto& row : rows) {
    ASSERT_FALSE(row.decoded.isNull()) << row.name;
    const QPixmap baked = ui::BakedPixmap(row.name);
    ASSERT_FALSE(baked.isNull()) << row.name;
    // As the window holds it: a pixmap.
    EXPECT_EQ(baked.toImage(), QPixmap::fromImage(row.decoded).toImage()) << row.name;
  }
  EXPECT_TRUE(ui::BakedPixmap("no such picture").isNull());
  EXPECT_EQ(ui::BuiltInCaptionPicture().toImage(), ui::BakedPixmap(ui::kBakedCaption).toImage());
}

// The pages behind the other tabs are made once the first frame is drawn.
TEST(FirstFrame, OtherPagesAreMadeRightAfterIt) {
  CMainDlg dlg;
  dlg.CreateTopLevel();
  QWidget* window = W(dlg);
  const qsizetype before = window->findChildren<QWidget*>().size();
  window->show();
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  const qsizetype after = window->findChildren<QWidget*>().size();
  // The merge page alone has more than a dozen controls.
  EXPECT_GT(after, before + 12);
  // Each page is where the first one is, and only the first shows.
  const QWidget* split = W(dlg.SplitPage());
  for (ui::CLayoutDialog* page :
       std::vector<ui::CLayoutDialog*>{&dlg.MergePage(), &dlg.LogPage(), &dlg.AboutPage()}) {
    EXPECT_EQ(W(*page)->parentWidget(), window);
    EXPECT_EQ(W(*page)->geometry(), split->geometry());
    EXPECT_FALSE(W(*page)->isVisible());
  }
  EXPECT_TRUE(split->isVisible());
}

// A page asked for before any frame is made then, whole; the tab strip shows
// a page not made yet.
TEST(FirstFrame, APageAskedForEarlyIsMadeAtOnce) {
  CMainDlg dlg;
  dlg.CreateTopLevel();
  EXPECT_EQ(dlg.MergePage().GetItemText(layouts::merge::kStart), "开始合并");
  dlg.SetCurSel(layouts::main::kTabStrip, 2);
  W(dlg)->show();
  EXPECT_TRUE(W(dlg.LogPage())->isVisible());
  EXPECT_FALSE(W(dlg.SplitPage())->isVisible());
  EXPECT_FALSE(W(dlg.MergePage())->isVisible());
}

// Records logged before the log's page is made are listed once it is, in
// their order.
TEST(FirstFrame, EarlyRecordsWaitForTheLog) {
  CMainDlg owner;
  owner.CreateTopLevel();
  ui::CLogPage log;
  log.Append("2026-01-02 03:04:05", "第一条");
  log.Append("2026-01-02 03:04:06", "第二条");
  EXPECT_EQ(log.RecordCount(), 2);
  log.Create(owner);
  log.Append("2026-01-02 03:04:07", "第三条");
  auto* list = ui::QtControlAs<ui::CListView>(log, layouts::log::kList);
  ASSERT_EQ(list->topLevelItemCount(), 3);
  EXPECT_EQ(list->topLevelItem(0)->text(1), QString::fromUtf8("第一条"));
  EXPECT_EQ(list->topLevelItem(1)->text(1), QString::fromUtf8("第二条"));
  EXPECT_EQ(list->topLevelItem(2)->text(0), QString("2026-01-02 03:04:07"));
  EXPECT_EQ(log.RecordCount(), 3);
}

// Run in a process of its own (the other tests load what they like): the
// libraries mapped when the window's first frame is drawn.
constexpr char kProbeVariable[] = "FENDRILL_FIRST_FRAME_PROBE";

TEST(FirstFrame, ProbeOfAFreshProcess) {
  if (!qEnvironmentVariableIsSet(kProbeVariable)) GTEST_SKIP() << "run by FirstFrame.LoadsOnlyWhatItShows";
  CMainDlg dlg;
  dlg.CreateTopLevel();
  QByteArray maps;
  struct Filter : QObject {
    QByteArray* out;
    bool seen = false;
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (!seen && event->type() == QEvent::Paint && watched->isWidgetType()) {
        seen = true;
        // After the whole frame, before anything posted while drawing it.
        QTimer::singleShot(0, [this] {
          QFile file(QStringLiteral("/proc/self/maps"));
          if (file.open(QIODevice::ReadOnly)) *out = file.readAll();
        });
      }
      return false;
    }
  } filter;
  filter.out = &maps;
  QCoreApplication::instance()->installEventFilter(&filter);
  W(dlg)->show();
  for (int i = 0; i < 50 && maps.isEmpty(); ++i) QCoreApplication::processEvents();
  QCoreApplication::instance()->removeEventFilter(&filter);
  ASSERT_FALSE(maps.isEmpty());
  std::printf("%s", maps.constData());
}

TEST(FirstFrame, LoadsOnlyWhatItShows) {
  QProcess probe;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QString::fromLatin1(kProbeVariable), QStringLiteral("1"));
  probe.setProcessEnvironment(env);
  probe.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=FirstFrame.ProbeOfAFreshProcess")});
  ASSERT_TRUE(probe.waitForFinished(60000));
  const QString out = QString::fromUtf8(probe.readAllStandardOutput());
  ASSERT_EQ(probe.exitCode(), 0) << out.toStdString();
  ASSERT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
  // The process is a window program: Qt's platform plugin is mapped.
  ASSERT_TRUE(out.contains(QStringLiteral("libQt6Widgets"))) << out.toStdString();
  // No image plugin, no SVG module: the first frame shows none of what they
  // are for.
  EXPECT_FALSE(out.contains(QStringLiteral("/imageformats/"))) << out.toStdString();
  EXPECT_FALSE(out.contains(QStringLiteral("libQt6Svg"))) << out.toStdString();
}

}  // namespace
}  // namespace fendrill::test
