// The main window as a person meets it: its size, the painted caption strip,
// the two zones, the drag, the tabs and the pages under them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <algorithm>
#include <map>
#include <QTest>
#include <QTimer>

#include "layouts.h"
#include "resources.h"
#include "test_support.h"
#include "ui_test_support.h"

namespace fendrill::test {
namespace {

using ui::CMainDlg;

// The client area in pixels, 298 by 184 dialog units at 1.5 px each. The caption strip takes the
// top 20 rows, 0 to 19, and the banner's band the bottom 20, 256 to 275.
constexpr int kW = 447;
constexpr int kH = 276;

// Creates and shows the window but runs no events, so its first frame is still to be drawn when
// the caller gets it. Tests that need the window on the screen wait for that themselves.
std::unique_ptr<CMainDlg> MakeMain() {
  auto dlg = std::make_unique<CMainDlg>();
  dlg->CreateTopLevel();
  W(*dlg)->show();
  return dlg;
}

TEST(MainWindow, ClientAreaTextAndIcon) {
  auto dlg = MakeMain();
  EXPECT_EQ(W(*dlg)->size(), QSize(kW, kH));
  EXPECT_EQ(W(*dlg)->windowTitle(), QString("Fendrill"));
  EXPECT_TRUE(W(*dlg)->windowFlags() & Qt::FramelessWindowHint);
  // The icon is given once the first frame is drawn, not before it.
  EXPECT_TRUE(W(*dlg)->windowIcon().isNull());
  // The wait runs the event loop, so the check for an empty icon has to come before it. The
  // further round of events lets through what was posted while the frame was drawn.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(W(*dlg)));
  QCoreApplication::processEvents();
  const QList<QSize> sizes = W(*dlg)->windowIcon().availableSizes();
  EXPECT_TRUE(sizes.contains(QSize(16, 16)));
  EXPECT_TRUE(sizes.contains(QSize(32, 32)));
}

// A red picture shows where the strip's picture lies; the frames go over it.
struct CaptionCase {
  // The three states the picture file can be in: absent, a good bitmap, or a file of that name
  // that does not decode. The last has to give the same result as the first.
  const char* name;
  enum { kNone, kRedBitmap, kNotABitmap } file;
};

class CaptionStrip : public ::testing::TestWithParam<CaptionCase> {};

TEST_P(CaptionStrip, FramesOverThePicture) {
  // The picture is looked for in the current directory when the window is made, so the file is
  // written and the directory changed before MakeMain. Locals go in reverse order: the window
  // first, then the directory change, then the temporary directory.
  TempDir dir;
  if (GetParam().file == CaptionCase::kRedBitmap) {
    // At 40 by 10 px the picture is far smaller than the strip, so red at the strip's far end can
    // only come from stretching it.
    QImage red(40, 10, QImage::Format_RGB32);
    red.fill(QColor(255, 0, 0));
    ASSERT_TRUE(red.save(QString::fromStdString(dir / "cap.bmp"), "BMP"));
  } else if (GetParam().file == CaptionCase::kNotABitmap) {
    WriteFile(dir / "cap.bmp", "this is no bitmap");
  }
  ChangeDir cd(dir.path());
  auto dlg = MakeMain();
  const QImage img = Grab(*dlg);
  // Stops here on any other size, since the loops below read pixels up to the last row and column.
  ASSERT_EQ(img.size(), QSize(kW, kH));
  const QRgb white = qRgb(255, 255, 255), black = qRgb(0, 0, 0);

  // The strip's frame: right edge beyond the client area.
  for (int x = 0; x < kW; ++x) {
    // Both rows run the full width, to x 446. There is no black column at the right, because that
    // edge of the frame lies outside the client area.
    ASSERT_EQ(img.pixel(x, 0), white) << "row 0, x " << x;
    ASSERT_EQ(img.pixel(x, 19), black) << "row 19, x " << x;
  }
  // The column ends at row 18: the corner at row 19 belongs to the black bottom line.
  for (int y = 0; y <= 18; ++y) ASSERT_EQ(img.pixel(0, y), white) << "column 0, y " << y;
  // The banner's band at client height - 20.
  for (int x = 0; x <= kW - 2; ++x) ASSERT_EQ(img.pixel(x, kH - 20), white) << "band top, x " << x;
  // In the band, unlike the strip, the right edge is visible, and the black lines own the corners
  // they share. So the white top line ends at x 445 and the white left line at row 274, while
  // black takes the whole of row 275 and of column 446 from row 256 down.
  for (int x = 0; x < kW; ++x) ASSERT_EQ(img.pixel(x, kH - 1), black) << "band bottom, x " << x;
  for (int y = kH - 20; y < kH; ++y) ASSERT_EQ(img.pixel(kW - 1, y), black) << "band right, y " << y;
  for (int y = kH - 20; y <= kH - 2; ++y) ASSERT_EQ(img.pixel(0, y), white) << "band left, y " << y;

  // Inside the frame: the picture, stretched over the whole strip.
  const bool red = GetParam().file == CaptionCase::kRedBitmap;
  // The last two points are the telling ones: x 446 shows that the picture reaches the last
  // column, and (440, 18) is on the last row above the frame's bottom line.
  for (QPoint p : {QPoint(5, 5), QPoint(220, 10), QPoint(kW - 1, 10), QPoint(440, 18)}) {
    // Compares two truths, so one line serves all cases: each point has to be red with the red
    // file and must not be red without it.
    EXPECT_EQ(img.pixel(p) == qRgb(255, 0, 0), red) << p.x() << "," << p.y();
  }
  if (!red) {
    // Our own picture: the strip is not left blank.
    EXPECT_NE(img.pixel(220, 10), W(*dlg)->palette().color(QPalette::Window).rgb());
    EXPECT_FALSE(ui::QtPixmap(dlg->CaptionPicture()).isNull());
  }
}

INSTANTIATE_TEST_SUITE_P(Pictures, CaptionStrip,
                         ::testing::Values(CaptionCase{"missing", CaptionCase::kNone},
                                           CaptionCase{"red", CaptionCase::kRedBitmap},
                                           CaptionCase{"unreadable", CaptionCase::kNotABitmap}),
                         CaseName());

// A press and what it should do. For a press that closes the window, the value of minimizes is not
// looked at.
struct PressCase {
  const char* name;
  QPoint at;
  bool minimizes;
  bool closes;
};

class CaptionZones : public ::testing::TestWithParam<PressCase> {};

TEST_P(CaptionZones, PressInTheStrip) {
  auto dlg = MakeMain();
  bool stillRunning = false;
  bool minimized = false;
  // DoModal blocks until the window closes, so the click is queued beforehand and happens inside
  // its loop. The window is the timer's context object, so the call is dropped if the window goes
  // first.
  QTimer::singleShot(0, W(*dlg), [&] {
    QTest::mouseClick(W(*dlg), Qt::LeftButton, {}, GetParam().at);
    // The look comes 20 ms after the click, to let the press take effect. If the press closed the
    // window, DoModal returns before this runs and both flags keep their false, which the check
    // below reads as closed. Otherwise the state is noted and the window closed from here, so that
    // DoModal returns.
    QTimer::singleShot(20, W(*dlg), [&] {
      stillRunning = dlg->IsRunning();
      minimized = W(*dlg)->windowState() & Qt::WindowMinimized;
      W(*dlg)->close();
    });
  });
  // A safety net: should the queued calls fail to end the run, the window is closed after 5
  // seconds and the test does not hang.
  QTimer guard;
  guard.callOnTimeout([&] { W(*dlg)->close(); });
  guard.start(5000);
  dlg->DoModal();
  EXPECT_EQ(!stillRunning, GetParam().closes);
  // The minimized state is noted only while the window still runs, so it says nothing in the
  // closing cases.
  if (!GetParam().closes) {
    EXPECT_EQ(minimized, GetParam().minimizes);
  }
}

// The zones include their edges. At x 395 a press minimizes and at 394 it does nothing; row 20
// still counts, though the painted strip ends at row 19, while row 25 does not. Between the zones,
// at x 419, nothing happens.
INSTANTIATE_TEST_SUITE_P(Zones, CaptionZones,
                         ::testing::Values(PressCase{"minimize", {400, 10}, true, false},
                                           PressCase{"minimize_edges", {395, 20}, true, false},
                                           PressCase{"close", {430, 10}, false, true},
                                           PressCase{"close_edges", {440, 0}, false, true},
                                           PressCase{"between_zones", {419, 10}, false, false},
                                           PressCase{"below_strip", {430, 25}, false, false},
                                           PressCase{"left_of_minimize", {394, 10}, false, false}),
                         CaseName());

TEST(MainWindow, EscapeOnTheTabsEndsTheRun) {
  auto dlg = MakeMain();
  // Starts as true because the expected run never reaches the inner call: Escape ends DoModal
  // first. Only a window still there 20 ms later sets it to false, and is then closed so that the
  // test can finish.
  bool ended = true;
  QTimer::singleShot(0, W(*dlg), [&] {
    // The key goes to the tab strip and not to the window, so the strip has to let Escape through
    // to the dialog.
    QTest::keyClick(Tabs(*dlg), Qt::Key_Escape);
    QTimer::singleShot(20, W(*dlg), [&] {
      ended = !dlg->IsRunning();
      W(*dlg)->close();
    });
  });
  dlg->DoModal();
  EXPECT_TRUE(ended);
}

// A tab control's keys change pages from anywhere in the window: a page's
// field or the tab strip itself; they wrap round at either end.
struct PageKeyCase {
  // With fromStrip false the key is pressed in the split page's piece size field, so from has to
  // be 0, the index of that page.
  const char* name;
  bool fromStrip;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
  int from;
  int to;
};

class PageKeys : public ::testing::TestWithParam<PageKeyCase> {};

TEST_P(PageKeys, ChangeTheTab) {
  const PageKeyCase& c = GetParam();
  auto dlg = MakeMain();
  // Keyboard focus needs a window that is both exposed and active. Without these two lines
  // hasFocus() below could be false whatever the window does.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(W(*dlg)));
  QApplication::setActiveWindow(W(*dlg));
  // The starting page is chosen before the focus is set, because changing pages can move the
  // focus, and a field on a hidden page cannot hold it.
  Tabs(*dlg)->setCurrentIndex(c.from);
  QWidget* target = Tabs(*dlg);
  if (!c.fromStrip) {
    ASSERT_EQ(c.from, 0);
    target = Item<QLineEdit>(dlg->SplitPage(), layouts::split::kPieceSize);
  }
  target->setFocus();
  // Makes sure the key is pressed where the case says. Otherwise a wrong result could come from
  // the setup alone.
  ASSERT_TRUE(target->hasFocus());
  QTest::keyClick(target, c.key, c.modifiers);
  EXPECT_EQ(Tabs(*dlg)->currentIndex(), c.to);
  ui::CLayoutDialog* pages[] = {&dlg->SplitPage(), &dlg->MergePage(), &dlg->LogPage(), &dlg->AboutPage()};
  // Looks at all four pages, so one left visible under the new page is noticed as well as one that
  // failed to appear.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(W(*pages[i])->isVisible(), i == c.to) << i;
  // The keyboard is still in the window, on something that shows.
  ASSERT_NE(QApplication::focusWidget(), nullptr);
  EXPECT_TRUE(QApplication::focusWidget()->isVisible());
  EXPECT_TRUE(dlg->IsRunning() || W(*dlg)->isVisible());
}

// Qt reports Shift+Tab as Key_Backtab, so the backward case sends that key along with the Shift
// modifier. With four tabs, one step back from 0 is 3 and one step on from 3 is 0.
INSTANTIATE_TEST_SUITE_P(
    Keys, PageKeys,
    ::testing::Values(PageKeyCase{"ctrl_tab_from_a_field", false, Qt::Key_Tab, Qt::ControlModifier, 0, 1},
                      PageKeyCase{"ctrl_page_down_from_a_field", false, Qt::Key_PageDown, Qt::ControlModifier, 0, 1},
                      PageKeyCase{"ctrl_shift_tab_from_a_field_wraps", false, Qt::Key_Backtab,
                                  Qt::ControlModifier | Qt::ShiftModifier, 0, 3},
                      PageKeyCase{"ctrl_page_up_from_a_field_wraps", false, Qt::Key_PageUp, Qt::ControlModifier, 0, 3},
                      PageKeyCase{"ctrl_tab_on_the_strip", true, Qt::Key_Tab, Qt::ControlModifier, 2, 3},
                      PageKeyCase{"ctrl_tab_on_the_strip_wraps", true, Qt::Key_Tab, Qt::ControlModifier, 3, 0},
                      PageKeyCase{"ctrl_page_up_on_the_strip", true, Qt::Key_PageUp, Qt::ControlModifier, 2, 1}),
    CaseName());

// While an operation runs the strip is disabled: the keys change nothing.
TEST(PageKeys, DoNothingWhileTheStripIsDisabled) {
  auto dlg = MakeMain();
  QApplication::setActiveWindow(W(*dlg));
  // The key below is sent to the window, because a disabled widget takes no key events. It is the
  // window's own handling of the key that has to respect the disabled strip.
  Tabs(*dlg)->setEnabled(false);
  QTest::keyClick(W(*dlg), Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(Tabs(*dlg)->currentIndex(), 0);
}

// The strip's focus shows on its selected tab.
TEST(MainWindow, TheTabStripShowsItsFocus) {
  auto dlg = MakeMain();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(W(*dlg)));
  QApplication::setActiveWindow(W(*dlg));
  // Gives the focus to a field first, so that the two pictures of the strip differ in focus alone:
  // the same tab is selected in both.
  Item<QLineEdit>(dlg->SplitPage(), layouts::split::kPieceSize)->setFocus();
  const QImage unfocused = Grab(*Tabs(*dlg));
  Tabs(*dlg)->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(Tabs(*dlg)->hasFocus());
  const QImage focused = Grab(*Tabs(*dlg));
  const QRect selected = Tabs(*dlg)->tabRect(0);
  // Each comparison adds 0 or 1, so this counts the pixels that changed within the selected tab.
  // More than 20 asks for a visible mark and not a stray dot.
  int changed = 0;
  for (int y = selected.top(); y <= selected.bottom(); ++y)
    for (int x = selected.left(); x <= selected.right(); ++x) changed += focused.pixel(x, y) != unfocused.pixel(x, y);
  EXPECT_GT(changed, 20);
}

// Under a dark palette the tabs are drawn from it: every tab's text stands
// out from its own background, the selected one's too.
TEST(MainWindow, TabsReadUnderADarkPalette) {
  // The palette belongs to the whole application, so it is kept here and put back at the end for
  // the tests that follow. The window lives in a block of its own: it is made after the dark
  // palette is set and is gone before the old one returns.
  const QPalette before = QApplication::palette();
  QPalette dark(QColor(53, 53, 53), QColor(45, 45, 45));
  dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
  dark.setColor(QPalette::ButtonText, QColor(235, 235, 235));
  dark.setColor(QPalette::Text, QColor(230, 230, 230));
  dark.setColor(QPalette::Base, QColor(30, 30, 30));
  QApplication::setPalette(dark);
  {
    auto dlg = MakeMain();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(W(*dlg)));
    const QImage strip = Grab(*Tabs(*dlg));
    for (int i = 0; i < Tabs(*dlg)->count(); ++i) {
      // The tab's background is its most common colour; its text, the
      // pixels near the palette's button text.
      const QRect tab = Tabs(*dlg)->tabRect(i).adjusted(2, 2, -3, -2);
      std::map<QRgb, int> counts;
      int textPixels = 0;
      for (int y = tab.top(); y <= tab.bottom(); ++y)
        for (int x = tab.left(); x <= tab.right(); ++x) {
          const QColor c(strip.pixel(x, y));
          ++counts[c.rgb()];
          // The cut at 200 lies between the two sides of this palette: the button text has a grey
          // value of 235, the button colour 53.
          textPixels += qGray(c.rgb()) >= 200;
        }
      // Picks the entry with the highest count, which is the background, as the text covers far
      // less of a tab.
      const QRgb background =
          std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
      EXPECT_LT(qGray(background), 120) << "tab " << i << " is drawn light under a dark palette";
      EXPECT_GT(textPixels, 15) << "tab " << i;
    }
    // Without the variable the string is empty and no picture is written. The block comes after
    // the checks, so switching the tab here does not disturb them.
    const QString shots = qEnvironmentVariable("FENDRILL_SHOTS_DIR");
    if (!shots.isEmpty()) {
      // tools/screenshots: the window as it shows under a dark palette.
      Tabs(*dlg)->setCurrentIndex(1);
      QCoreApplication::processEvents();
      Grab(*dlg).save(shots + "/dark-palette.png");
    }
  }
  QApplication::setPalette(before);
}

// The expected size is read from the split page and then held to 437 by 201, so all four pages are
// compared with one known rectangle. Position is checked in two ways: geometry() is relative to
// the page's parent, while mapTo() counts from the main window whatever lies between.
void ExpectPagesInPlace(CMainDlg& dlg) {
  const QRect expected(QPoint(ui::kPageOrigin.x, ui::kPageOrigin.y), W(dlg.SplitPage())->size());
  EXPECT_EQ(W(dlg.SplitPage())->size(), QSize(437, 201));
  for (ui::CLayoutDialog* page : std::initializer_list<ui::CLayoutDialog*>{&dlg.SplitPage(), &dlg.MergePage(),
                                                                           &dlg.LogPage(), &dlg.AboutPage()}) {
    EXPECT_EQ(W(*page)->geometry(), expected) << typeid(*page).name();
    EXPECT_EQ(W(*page)->mapTo(W(dlg), QPoint(0, 0)), QPoint(ui::kPageOrigin.x, ui::kPageOrigin.y));
  }
}

TEST(MainWindow, PagesLieUnderTheTabsWhereverTheWindowGoes) {
  auto dlg = MakeMain();
  ExpectPagesInPlace(*dlg);

  // Dragged by the strip: press, move, release.
  const QPoint start = W(*dlg)->pos();
  // A point in the strip but left of the minimize zone, which begins at x 395, so the press starts
  // a drag and nothing else.
  const QPoint grab(100, 10);
  // Worked out once, before the window moves. The events that follow carry screen positions
  // measured from here, so a move of (30, 40) means the same distance on the screen wherever the
  // window is by then.
  const QPoint globalGrab = W(*dlg)->mapToGlobal(grab);
  QMouseEvent press(QEvent::MouseButtonPress, grab, globalGrab, Qt::LeftButton, Qt::LeftButton, {});
  QApplication::sendEvent(W(*dlg), &press);
  // By Qt's convention a move names no button of its own and lists the held ones separately. The
  // left button is still held here, and in the release below it no longer is.
  QMouseEvent move(QEvent::MouseMove, grab + QPoint(30, 40), globalGrab + QPoint(30, 40), Qt::NoButton, Qt::LeftButton,
                   {});
  QApplication::sendEvent(W(*dlg), &move);
  QMouseEvent release(QEvent::MouseButtonRelease, grab + QPoint(30, 40), globalGrab + QPoint(30, 40), Qt::LeftButton,
                      Qt::NoButton, {});
  QApplication::sendEvent(W(*dlg), &release);
  QCoreApplication::processEvents();
  EXPECT_EQ(W(*dlg)->pos(), start + QPoint(30, 40));
  ExpectPagesInPlace(*dlg);

  // A press below the strip drags nothing.
  const QPoint moved = W(*dlg)->pos();
  // The point (2, 30) is below the strip and to the left of the tabs, which begin at x 5, so the
  // window itself gets the press.
  QMouseEvent press2(QEvent::MouseButtonPress, QPoint(2, 30), W(*dlg)->mapToGlobal(QPoint(2, 30)), Qt::LeftButton,
                     Qt::LeftButton, {});
  QApplication::sendEvent(W(*dlg), &press2);
  QMouseEvent move2(QEvent::MouseMove, QPoint(60, 90), W(*dlg)->mapToGlobal(QPoint(60, 90)), Qt::NoButton,
                    Qt::LeftButton, {});
  QApplication::sendEvent(W(*dlg), &move2);
  QCoreApplication::processEvents();
  EXPECT_EQ(W(*dlg)->pos(), moved);

  // Moves the window by a call instead of the mouse: the pages have to keep their place without
  // help from the drag code.
  W(*dlg)->move(W(*dlg)->pos() + QPoint(-70, 25));
  QCoreApplication::processEvents();
  ExpectPagesInPlace(*dlg);
}

TEST(MainWindow, EachTabShowsItsPageOnly) {
  auto dlg = MakeMain();
  struct Row {
    int index;
    bool split, merge, log, about;
  };
  // The window opens on tab 0, so the rows start with 2 and come back to 0 last. In this order
  // every row is a real change of tab.
  const Row rows[] = {{2, false, false, true, false},
                      {1, false, true, false, false},
                      {3, false, false, false, true},
                      {0, true, false, false, false}};
  EXPECT_TRUE(W(dlg->SplitPage())->isVisible());
  EXPECT_FALSE(W(dlg->MergePage())->isVisible() || W(dlg->LogPage())->isVisible() || W(dlg->AboutPage())->isVisible());
  for (const Row& r : rows) {
    Tabs(*dlg)->setCurrentIndex(r.index);
    EXPECT_EQ(W(dlg->SplitPage())->isVisible(), r.split) << r.index;
    EXPECT_EQ(W(dlg->MergePage())->isVisible(), r.merge) << r.index;
    EXPECT_EQ(W(dlg->LogPage())->isVisible(), r.log) << r.index;
    EXPECT_EQ(W(dlg->AboutPage())->isVisible(), r.about) << r.index;
  }
  // A click on a tab does the same.
  QTest::mouseClick(Tabs(*dlg), Qt::LeftButton, {}, Tabs(*dlg)->tabRect(2).center());
  EXPECT_TRUE(W(dlg->LogPage())->isVisible());
  EXPECT_FALSE(W(dlg->SplitPage())->isVisible());
  // Any other index changes nothing.
  dlg->OnTabChanged(4);
  // One past the last tab and the -1 that Qt's tab bar uses for no current tab. Both have to leave
  // the log page showing, not hide every page.
  dlg->OnTabChanged(-1);
  EXPECT_TRUE(W(dlg->LogPage())->isVisible());
  EXPECT_FALSE(W(dlg->SplitPage())->isVisible() || W(dlg->MergePage())->isVisible() ||
               W(dlg->AboutPage())->isVisible());
}

// The about page's logo keeps its place and size from the start, and is
// drawn, as the picture it is, once its page is first shown.
TEST(MainWindow, TheLogoIsDrawnWhenItsPageIsFirstShown) {
  auto dlg = MakeMain();
  auto* logo = qobject_cast<QLabel*>(ui::QtControls(dlg->AboutPage()).at(0));
  ASSERT_NE(logo, nullptr);
  // True as soon as one pixel is not fully transparent, so false means that the picture is still
  // entirely empty.
  const auto opaque = [](const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (qAlpha(image.pixel(x, y)) != 0) return true;
    return false;
  };
  // The empty picture already has the final size, so the label needs no new layout when the real
  // one arrives. Asking for the page does not show it, and these checks have to come before the
  // tab is changed.
  EXPECT_EQ(logo->pixmap().size(), QSize(172, 68));
  EXPECT_FALSE(opaque(logo->pixmap().toImage())) << "drawn before its page was shown";
  Tabs(*dlg)->setCurrentIndex(3);
  ASSERT_TRUE(W(dlg->AboutPage())->isVisible());
  EXPECT_EQ(logo->pixmap().toImage(), ui::LoadPicture(layouts::kLogo).toImage());
  EXPECT_TRUE(opaque(logo->pixmap().toImage()));
}

TEST(MainWindow, TabsTextsImagesAndOrder) {
  auto dlg = MakeMain();
  ui::CTabStrip* tabs = Tabs(*dlg);
  struct Row {
    const char* text;
    int icon;
  };
  const Row rows[] = {{"分割文件", layouts::kSplitIcon},
                      {"合并文件", layouts::kMergeIcon},
                      {"操作日志", layouts::kLogIcon},
                      {"关于本软件", layouts::kAboutIcon}};
  // Both counts are asserted because the loops below index the tabs and the table up to 3.
  ASSERT_EQ(tabs->count(), 4);
  EXPECT_EQ(tabs->iconSize(), QSize(16, 16));
  ASSERT_EQ(tabs->ImageList().size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(tabs->tabText(i), QString::fromUtf8(rows[i].text));
    // Each tab uses the image at its own index, so the image list has to be in the order of the
    // tabs.
    EXPECT_EQ(tabs->ItemImage(i), i);
    // Both pictures are brought to one pixel format, so that the comparison is about their pixels
    // and not about how each is stored.
    const QImage shown = tabs->tabIcon(i).pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage want = ui::IconPixmap(rows[i].icon, 16, layouts::IconDrawnSize(rows[i].icon))
                            .toImage()
                            .convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(shown.size(), QSize(16, 16));
    EXPECT_EQ(shown, want) << "tab " << i;
  }
  // Four different pictures, none of them empty.
  for (int i = 0; i < 4; ++i) {
    const QImage a = ui::IconPixmap(rows[i].icon, 16, layouts::IconDrawnSize(rows[i].icon)).toImage();
    int opaque = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) opaque += qAlpha(a.pixel(x, y)) > 128;
    // Counts the pixels more than half opaque; over 40 of the 256 have to be. An icon that failed
    // to draw would leave the square empty.
    EXPECT_GT(opaque, 40) << rows[i].icon;
    // Starting at i + 1 compares each pair once, six pairs for four icons, and never an icon with
    // itself.
    for (int j = i + 1; j < 4; ++j)
      EXPECT_NE(a, ui::IconPixmap(rows[j].icon, 16, layouts::IconDrawnSize(rows[j].icon)).toImage());
  }
  // The tabs fit in the strip.
  EXPECT_LE(tabs->tabRect(3).right(), tabs->width() - 1);
}

}  // namespace
}  // namespace fendrill::test
