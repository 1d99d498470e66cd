// The layouts as built: controls at their pixel rectangles, their texts and
// styles, the keyboard order, and the dialog font.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QSet>
#include <QTest>
#include <QTreeWidget>

#include "dialog_units.h"
#include "font.h"
#include "layouts.h"
#include "ui_test_support.h"

namespace fendrill::test {
namespace {

using namespace layouts;

// Both axes scale by 1.5 (6/4 across, 12/8 down) and a half rounds up: 1 unit gives 1.5 and so 2
// px, 3 give 4.5 and so 5, 291 give 436.5 and so 437. The larger rows are sizes in real use: 298
// by 184 units is the main window's 447 by 276 px, and 291 by 134 is a page's 437 by 201.
TEST(DialogUnits, FixedBaseUnits) {
  struct Row {
    int du, x, y;
  } rows[] = {{0, 0, 0}, {1, 2, 2}, {2, 3, 3}, {3, 5, 5}, {4, 6, 6}, {15, 23, 23}, {291, 437, 437}, {298, 447, 447},
              {184, 276, 276}, {134, 201, 201}};
  for (const Row& r : rows) {
    EXPECT_EQ(ui::DuToPxX(r.du), r.x) << r.du;
    EXPECT_EQ(ui::DuToPxY(r.du), r.y) << r.du;
  }
}

// What is installed decides which family is found, so the family checks branch on it, while the
// pixel size, the Chinese writing system and the glyph checks hold on every machine.
TEST(DialogFont, SongNinePointResolvesToAChineseFontAtTwelvePixels) {
  const QFont font = ui::DialogFont();
  // Asked for by 宋体's name where a font has it, otherwise by the stand-in's
  // own, which the name 宋体 also finds.
  const QString song = QString::fromUtf8("宋体");
  // Without a family of that name, the one DialogFont chose has to be among the substitutes
  // registered for it. A control that asks for the name itself then ends at the same font as one
  // that uses DialogFont.
  if (!QFontDatabase::families().contains(song)) {
    EXPECT_TRUE(QFont::substitutes(song).contains(font.family(), Qt::CaseInsensitive)) << font.family().toStdString();
    // QFontInfo tells the family the system really picked, where QFont only repeats the one asked
    // for. Comparing two QFontInfo families is what shows that both requests resolve alike.
    EXPECT_EQ(QFontInfo(QFont(song, 9)).family(), QFontInfo(font).family());
  } else {
    EXPECT_EQ(font.family(), song);
  }
  const QFontInfo info(font);
  // Nine points at 96 dots per inch are 9 * 96 / 72 = 12 pixels. The pixel rectangles of the
  // layouts are checked as fixed numbers, so text of another size would no longer suit them.
  EXPECT_EQ(info.pixelSize(), 12);
  EXPECT_TRUE(QFontDatabase::writingSystems(info.family()).contains(QFontDatabase::SimplifiedChinese))
      << info.family().toStdString();
  if (QFontDatabase::families().contains("AR PL UMing CN")) {
    EXPECT_TRUE(info.family().startsWith("AR PL UMing"));
  }
  // Every character of the interface has a glyph in it.
  const QFontMetrics metrics(font);
  // Each of these characters is a single UTF-16 unit, so walking the string by QChar tests whole
  // characters. One outside that range would be split into two halves here.
  for (QChar c : QString::fromUtf8("分割文件合并操作日志关于本软件浏览开始显示进度创建自个数大小")) {
    EXPECT_TRUE(metrics.inFont(c)) << static_cast<int>(c.unicode());
  }
}

// Text drawn black on white: the colours its pixels take.
QSet<QRgb> InkColours(const QFont& font, const QString& text) {
  QImage image(200, 24, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    // The inner block ends the painter before the image is read below: its destructor finishes the
    // drawing and lets go of the image.
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(image.rect(), Qt::AlignLeft | Qt::AlignVCenter, text);
  }
  QSet<QRgb> colours;
  for (int y = 0; y < image.height(); ++y) {
    // The mask drops the alpha byte, which is 0xff in every pixel of an RGB32 image. Black then
    // reads as 0x000000 and white as 0xffffff, the values the test compares with.
    for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y) & 0xffffff);
  }
  return colours;
}

// The font and the colours have to agree: with bitmaps for 12 px, smoothing is off and the text
// has two colours; without them, smoothing stays on. The two belong together, since outlines drawn
// at this size without smoothing would look ragged.
TEST(DialogFont, DrawnFromTheFontsOwnBitmapsWhereItHasThem) {
  const QFont font = ui::DialogFont();
  const QString text = QString::fromUtf8("选择文件 原文件大小 KB 001");
  const QSet<QRgb> colours = InkColours(font, text);
  // Full black proves that some text was drawn at all. A blank sheet would give white alone.
  EXPECT_TRUE(colours.contains(0x000000));
  // The strategy is checked before the skip, so a machine whose font has no bitmaps still tests
  // that smoothing was left on.
  if (!ui::HasBitmapStrike(font, ui::kDialogFontPixels)) {
    EXPECT_FALSE(font.styleStrategy() & QFont::NoAntialias);
    GTEST_SKIP() << "the installed Song font has no bitmaps for 12 px: drawn from outlines";
  }
  EXPECT_TRUE(font.styleStrategy() & QFont::NoAntialias);
  // One-bit glyphs: nothing between ink and paper.
  EXPECT_EQ(colours, (QSet<QRgb>{0x000000, 0xffffff}));
  // The same font with smoothing on, as it was drawn before, has grey edges.
  QFont smooth = font;
  // Setting a strategy replaces the whole set of flags, so this also takes NoAntialias off the
  // copy. The font under test is left as it was.
  smooth.setStyleStrategy(QFont::PreferMatch);
  EXPECT_GT(InkColours(smooth, text).size(), 2);
}

TEST(DialogFont, BitmapStrikesAreFoundOnlyForTheSizesTheFileHolds) {
  if (!QFontDatabase::families().contains("AR PL UMing CN") || !QFontDatabase::families().contains("DejaVu Sans")) {
    GTEST_SKIP() << "needs AR PL UMing and DejaVu Sans";
  }
  // The sizes 16 and 17 stand side by side on purpose: a strike has to match exactly, and the
  // nearest smaller one does not count. The last row is a font that has outlines but no strike at
  // 12 px.
  struct Row {
    const char* family;
    int pixels;
    bool strike;
  } rows[] = {{"AR PL UMing CN", 12, true},  {"AR PL UMing CN", 16, true}, {"AR PL UMing CN", 17, false},
              {"AR PL UMing CN", 40, false}, {"DejaVu Sans", 12, false}};
  for (const Row& r : rows) {
    QFont font(QString::fromLatin1(r.family));
    font.setPixelSize(r.pixels);
    EXPECT_EQ(ui::HasBitmapStrike(font, r.pixels), r.strike) << r.family << " " << r.pixels;
  }
}

// The window each layout is built into.
enum Window { kMainWindow, kSplitPage, kMergePage, kLogPage, kAboutPage, kProgressWindow };

// A control is named by its layout and its number together, because numbers repeat between
// layouts. The rectangle is in the coordinates of the window the control lies in, as
// QWidget::geometry gives it, and not in those of the screen.
struct Place {
  Window layout;
  int control;
  QRect px;
};

// Worked out by hand from the layouts: x px = round(x * 6 / 4), y px =
// round(y * 12 / 8).
const Place kPlaces[] = {
    {kMainWindow, main::kTabStrip, {5, 24, 390, 23}},
    {kMainWindow, main::kBanner, {26, 260, 392, 12}},
    {kSplitPage, split::kPath, {78, 11, 279, 21}},
    {kSplitPage, split::kBrowse, {362, 11, 65, 21}},
    {kSplitPage, split::kSourceSize, {78, 42, 138, 21}},
    {kSplitPage, split::kPieceSize, {77, 72, 92, 20}},
    {kSplitPage, split::kUnit, {170, 72, 45, 20}},
    {kSplitPage, split::kExpectedCount, {78, 102, 138, 21}},
    {kSplitPage, split::kStart, {318, 59, 108, 26}},
    {kSplitPage, split::kShowProgress, {320, 95, 90, 14}},
    {kSplitPage, split::kCreateBatch, {321, 116, 105, 14}},
    {kSplitPage, split::kCreateRecovery, {309, 39, 117, 14}},
    {kMergePage, merge::kPath, {89, 12, 263, 21}},
    {kMergePage, merge::kOpen, {356, 11, 69, 23}},
    {kMergePage, merge::kPieceCount, {89, 41, 117, 21}},
    {kMergePage, merge::kShowProgress, {285, 54, 95, 17}},
    {kMergePage, merge::kMergedName, {89, 71, 117, 21}},
    {kMergePage, merge::kStart, {285, 89, 104, 29}},
    {kMergePage, merge::kMergedSize, {89, 104, 117, 21}},
    {kProgressWindow, progress::kText, {11, 9, 245, 12}},
    {kProgressWindow, progress::kBar, {11, 30, 260, 17}},
    {kLogPage, log::kList, {9, 9, 416, 182}},
};

// Each test gets a main window of its own, created and shown in SetUp, so what one test types or
// selects cannot reach the next. The pages are held by that window, and references to them are
// good only while the fixture lives.
class Layouts : public ::testing::Test {
 protected:
  void SetUp() override {
    // The window has to be created before its widget is asked for and shown.
    dlg.CreateTopLevel();
    W(dlg)->show();
  }
  // Turns a row's layout into the live dialog, so tables and loops can name layouts by value. The
  // progress window here is the split page's; the merge page has one of its own, which
  // ControlsAtTheirPixelRectangles checks apart.
  ui::CLayoutDialog& Dialog(Window layout) {
    switch (layout) {
      case kMainWindow: return dlg;
      case kSplitPage: return dlg.SplitPage();
      case kMergePage: return dlg.MergePage();
      case kLogPage: return dlg.LogPage();
      case kAboutPage: return dlg.AboutPage();
      case kProgressWindow: return dlg.SplitPage().ProgressWindow();
    }
    // Every enumerator returns above, so only a value outside the enumeration gets here. Throwing
    // keeps the function from running off its end without a reference to return.
    throw std::logic_error("no such layout");
  }
  ui::CMainDlg dlg;
};

TEST_F(Layouts, ControlsAtTheirPixelRectangles) {
  for (const Place& p : kPlaces) {
    // A number the layout lacks throws here, which fails the test instead of passing over the row.
    QWidget* w = &ui::QtControl(Dialog(p.layout), p.control);
    EXPECT_EQ(w->geometry(), p.px) << p.layout << "/" << p.control;
  }
  // The table reaches only the split page's progress window. These two lines hold the merge page's
  // to the same bar rectangle and to its outer size.
  EXPECT_EQ(W(dlg.MergePage().ProgressWindow())->size(), QSize(281, 66));
  EXPECT_EQ(ui::QtControl(dlg.MergePage().ProgressWindow(), progress::kBar).geometry(), QRect(11, 30, 260, 17));
}

TEST_F(Layouts, SplitPageAsLaidOut) {
  auto& page = dlg.SplitPage();
  EXPECT_TRUE(Item<QLineEdit>(page, split::kPath)->isReadOnly());
  EXPECT_TRUE(Item<QLineEdit>(page, split::kSourceSize)->isReadOnly());
  EXPECT_TRUE(Item<QLineEdit>(page, split::kExpectedCount)->isReadOnly());
  EXPECT_FALSE(Item<QLineEdit>(page, split::kPieceSize)->isReadOnly());
  // Alignment is a set of flags that may also hold a vertical part, so the right-hand flag is
  // tested by itself and not by equality.
  EXPECT_TRUE(Item<QLineEdit>(page, split::kSourceSize)->alignment() & Qt::AlignRight);
  EXPECT_TRUE(Item<QLineEdit>(page, split::kPieceSize)->alignment() & Qt::AlignRight);
  EXPECT_EQ(Item<QPushButton>(page, split::kBrowse)->text(), QString::fromUtf8("浏览(&B)"));
  EXPECT_EQ(Item<QPushButton>(page, split::kStart)->text(), QString::fromUtf8("开始分割"));
  // With no file chosen there is nothing to split, so the button starts disabled. It is the page's
  // default button all the same.
  EXPECT_FALSE(Item<QPushButton>(page, split::kStart)->isEnabled());
  EXPECT_TRUE(Item<QPushButton>(page, split::kStart)->isDefault());
  EXPECT_EQ(Item<QCheckBox>(page, split::kShowProgress)->text(), QString::fromUtf8("显示分割进度"));
  EXPECT_EQ(Item<QCheckBox>(page, split::kCreateBatch)->text(), QString::fromUtf8("创建自合并文件"));
  EXPECT_TRUE(page.IsChecked(split::kShowProgress));
  EXPECT_FALSE(page.IsChecked(split::kCreateBatch));
  EXPECT_EQ(Item<QCheckBox>(page, split::kCreateRecovery)->text(), QString::fromUtf8("同时生成恢复文件"));
  EXPECT_FALSE(page.IsChecked(split::kCreateRecovery));
  QComboBox* unit = Item<QComboBox>(page, split::kUnit);
  ASSERT_EQ(unit->count(), 3);
  EXPECT_EQ(unit->itemText(0), "KB");
  EXPECT_EQ(unit->itemText(1), "MB");
  EXPECT_EQ(unit->itemText(2), "BYTE");
  EXPECT_EQ(unit->currentIndex(), 0);
  EXPECT_FALSE(unit->isEditable());

  // Only digits go into the piece size.
  Item<QLineEdit>(page, split::kPieceSize)->setFocus();
  // Keys are sent one by one, so each passes the field's own filter: the letter, the hyphen and
  // the space are dropped and 1, 2 and 3 stay. The exact result also needs the field to start
  // empty.
  QTest::keyClicks(Item<QLineEdit>(page, split::kPieceSize), "1a2-3 ");
  EXPECT_EQ(Text(page, split::kPieceSize), "123");

  // The labels, in their places and words.
  std::vector<QString> labels;
  // The controls come in the layout's order, so a label's index below is its place among the
  // labels of that layout. A label added in the middle shifts the indexes after it.
  for (QWidget* w : ui::QtControls(page))
    if (auto* l = qobject_cast<ui::CStaticText*>(w)) labels.push_back(l->text());
  // Stops the test here on another count, since the lines below index up to 5.
  ASSERT_EQ(labels.size(), 6u);
  EXPECT_EQ(labels[0], QString::fromUtf8("选择文件"));
  EXPECT_EQ(labels[2], "KB");
  EXPECT_EQ(labels[5].split('\n').size(), 3);
  EXPECT_TRUE(labels[5].split('\n')[2].startsWith(QString::fromUtf8("3.自合并文件扩展名为bat")));
}

// The recovery box went into free space: it covers no other control, and
// its whole text shows.
TEST_F(Layouts, RecoveryBoxSharesNoSpaceWithAnotherControl) {
  auto& page = dlg.SplitPage();
  QCheckBox* box = Item<QCheckBox>(page, split::kCreateRecovery);
  for (QWidget* w : ui::QtControls(page)) {
    // Group boxes are passed over because they are frames meant to surround other controls, and an
    // overlap with them is no collision. The nearest real neighbours leave room: this box takes
    // rows 39 to 52, the browse button ends at row 31 and the start button begins at row 59.
    if (w == box || qobject_cast<QGroupBox*>(w)) continue;
    EXPECT_FALSE(w->geometry().intersects(box->geometry())) << w->metaObject()->className() << " at "
                                                            << w->geometry().x() << "," << w->geometry().y();
  }
  EXPECT_LE(box->sizeHint().width(), box->width());
}

// The keyboard's way through a page: its numbered controls in order.
std::vector<int> KeyboardOrder(ui::CLayoutDialog& page, int first) {
  // Maps each widget back to its number, since the focus chain yields widgets. HasControl is asked
  // first because QtControl throws for a number the page does not have.
  std::map<QWidget*, int> ids;
  for (int id = 1024; id <= 1040; ++id)
    if (page.HasControl(id)) ids[&ui::QtControl(page, id)] = id;
  std::vector<int> order;
  QWidget* w = &ui::QtControl(page, first);
  // The chain is a ring through the whole window, so the walk also meets widgets of other pages,
  // labels and frames. Those without a number on this page, or that Tab does not reach, are left
  // out. The walk ends when it is back at the first control, or once 20 numbers are collected.
  do {
    if (ids.count(w) && (w->focusPolicy() & Qt::TabFocus)) order.push_back(ids[w]);
    w = w->nextInFocusChain();
  } while (w != &ui::QtControl(page, first) && order.size() < 20);
  return order;
}

TEST_F(Layouts, KeyboardOrder) {
  // The numbers do not rise steadily: 1032 is followed by 1027 and 1025. The order is a property
  // of the layout and cannot be worked out from the numbers.
  EXPECT_EQ(KeyboardOrder(dlg.SplitPage(), split::kPath),
            (std::vector<int>{1024, 1028, 1029, 1030, 1031, 1032, 1027, 1025, 1033, 1034}));
  EXPECT_EQ(KeyboardOrder(dlg.MergePage(), merge::kPath), (std::vector<int>{1024, 1025, 1028, 1032, 1029, 1031, 1027}));
  for (QWidget* w : ui::QtControls(dlg.SplitPage())) {
    if (qobject_cast<ui::CStaticText*>(w) || qobject_cast<QGroupBox*>(w)) {
      EXPECT_EQ(w->focusPolicy(), Qt::NoFocus);
    }
  }
}

TEST_F(Layouts, MergePageAsLaidOut) {
  auto& page = dlg.MergePage();
  EXPECT_EQ(Item<QPushButton>(page, merge::kOpen)->text(), QString::fromUtf8("打开(&O)"));
  EXPECT_EQ(Item<QPushButton>(page, merge::kStart)->text(), QString::fromUtf8("开始合并"));
  EXPECT_FALSE(Item<QPushButton>(page, merge::kStart)->isEnabled());
  EXPECT_TRUE(page.IsChecked(merge::kShowProgress));
  EXPECT_FALSE(Item<QLineEdit>(page, merge::kMergedName)->isReadOnly());
  EXPECT_TRUE(Item<QLineEdit>(page, merge::kPath)->isReadOnly());
  EXPECT_TRUE(Item<QLineEdit>(page, merge::kMergedSize)->alignment() & Qt::AlignRight);
  std::vector<QString> labels;
  for (QWidget* w : ui::QtControls(page))
    if (auto* l = qobject_cast<ui::CStaticText*>(w)) labels.push_back(l->text());
  ASSERT_EQ(labels.size(), 7u);
  // The four leading spaces belong to the text and have to survive as written, like the three
  // inside the last label.
  EXPECT_EQ(labels[4], QString::fromUtf8("    文件大小"));
  EXPECT_TRUE(labels[6].contains(QString::fromUtf8("系统   会自动找到所有子文件")));
}

TEST_F(Layouts, AboutPageAsLaidOut) {
  auto& page = dlg.AboutPage();
  const auto& controls = ui::QtControls(page);
  // The controls are reached by position here, so their count is fixed before any index is used.
  ASSERT_EQ(controls.size(), 4u);
  auto* logo = qobject_cast<QLabel*>(controls[0]);
  ASSERT_NE(logo, nullptr);
  EXPECT_EQ(logo->geometry(), QRect(9, 8, 200, 68));
  EXPECT_EQ(logo->frameShadow(), QFrame::Sunken);
  // The picture is narrower than its label, 172 px against 200, and fills its full height of 68.
  EXPECT_EQ(logo->pixmap().size(), QSize(172, 68));
  EXPECT_TRUE(logo->alignment() & Qt::AlignCenter);

  auto* entries = qobject_cast<ui::CStaticText*>(controls[1]);
  ASSERT_NE(entries, nullptr);
  EXPECT_EQ(entries->geometry(), QRect(18, 95, 186, 84));
  const QStringList lines = entries->text().split('\n');
  ASSERT_EQ(lines.size(), 7);
  const char* headings[] = {"作者  ", "版权  ", "主页  ", "信箱  "};
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(lines[2 * i].startsWith(QString::fromUtf8(headings[i]))) << lines[2 * i].toStdString();
    // A heading is two characters and two spaces, so more than 4 means that something follows it.
    EXPECT_GT(lines[2 * i].size(), 4);
    if (i < 3) {
      EXPECT_TRUE(lines[2 * i + 1].isEmpty());
    }
  }
  EXPECT_TRUE(lines[4].endsWith("example.org"));
  EXPECT_TRUE(lines[6].endsWith("@example.org"));
  // Every line fits in the block.
  const QFontMetrics metrics(entries->font());
  for (const QString& l : lines) EXPECT_LE(metrics.horizontalAdvance(l), entries->width()) << l.toStdString();

  // The third control encloses the fourth: it spans 227 to 424 across and 17 to 181 down, and the
  // text inside it 240 to 406 and 38 to 174.
  EXPECT_EQ(controls[2]->geometry(), QRect(227, 17, 198, 165));
  EXPECT_EQ(controls[3]->geometry(), QRect(240, 38, 167, 137));
  EXPECT_TRUE(qobject_cast<ui::CStaticText*>(controls[3])->text().contains("fendrill-cli"));
}

TEST_F(Layouts, ProgressAndLogAsLaidOut) {
  // The progress window already exists before any operation has run, hidden and with its first
  // text in place. It is a window of its own, not a child drawn inside the page.
  auto& progress = dlg.SplitPage().ProgressWindow();
  EXPECT_FALSE(W(progress)->isVisible());
  EXPECT_TRUE(W(progress)->isWindow());
  EXPECT_TRUE(W(progress)->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(Text(progress, progress::kText), QString::fromUtf8("正在分割..."));
  auto* list = ui::QtControlAs<QTreeWidget>(dlg.LogPage(), log::kList);
  ASSERT_NE(list, nullptr);
  EXPECT_FALSE(list->isHeaderHidden());
  EXPECT_FALSE(list->rootIsDecorated());
}

// Every label of every layout shows its whole text: its glyphs, wrapped at
// its width, lie inside its rectangle.
TEST_F(Layouts, EveryLabelShowsItsWholeText) {
  int labels = 0;
  for (Window layout : {kMainWindow, kSplitPage, kMergePage, kLogPage, kAboutPage, kProgressWindow}) {
    for (QWidget* w : ui::QtControls(Dialog(layout))) {
      auto* label = qobject_cast<ui::CStaticText*>(w);
      if (!label || label->text().isEmpty()) continue;
      ++labels;
      // Drawn unclipped on a larger sheet: where its ink falls.
      const int margin = 20;
      // The margin of 20 px on each side catches ink that falls outside the label. On a sheet of
      // the label's own size such ink would be cut off, and the test would see nothing wrong.
      QImage sheet(label->width() + 2 * margin, label->height() + 2 * margin, QImage::Format_RGB32);
      sheet.fill(Qt::white);
      {
        QPainter painter(&sheet);
        painter.translate(margin, margin);
        painter.setPen(Qt::black);
        label->DrawText(painter);
      }
      // Starts as a null rectangle, which united() ignores, so it grows from the first dark pixel
      // on. Subtracting the margin turns sheet positions into the label's own: sheet pixel (20,
      // 20) is its (0, 0). Pixels of grey 160 and lighter, the faint edges of smoothed glyphs, do
      // not count as ink.
      QRect ink;
      for (int y = 0; y < sheet.height(); ++y)
        for (int x = 0; x < sheet.width(); ++x)
          if (qGray(sheet.pixel(x, y)) < 160) ink = ink.united(QRect(x - margin, y - margin, 1, 1));
      // A label that drew nothing fails too, because contains() is false for a null rectangle.
      EXPECT_TRUE(label->rect().contains(ink))
          << layout << " '" << label->text().toStdString() << "': text at " << ink.x() << "," << ink.y() << " "
          << ink.width() << "x" << ink.height() << ", label " << label->width() << "x" << label->height();
    }
  }
  // Guards against passing with nothing checked, as would happen if the labels were no longer
  // found by their type.
  EXPECT_GT(labels, 10);
}

// Numbers are per layout: the same number is one control on the split page
// and another on the merge page. Asking a page for a number it does not have,
// or for a control as another kind, is a fault that shows at once.
TEST_F(Layouts, ALookupOfAMissingOrMistakenControlFailsLoudly) {
  EXPECT_EQ(Text(dlg.SplitPage(), split::kBrowse), QString::fromUtf8("浏览(&B)"));
  EXPECT_EQ(Text(dlg.MergePage(), merge::kOpen), QString::fromUtf8("打开(&O)"));
  // HasControl is the way to ask without risk of an exception; QtControl throws for the same
  // missing number.
  EXPECT_FALSE(dlg.SplitPage().HasControl(1026));
  EXPECT_THROW(ui::QtControl(dlg.SplitPage(), 1026), std::logic_error);
  EXPECT_THROW(ui::QtControlAs<QComboBox>(dlg.MergePage(), split::kUnit), std::logic_error);
  EXPECT_THROW(ui::QtControlAs<QPushButton>(dlg.SplitPage(), split::kPath), std::logic_error);
  // The typed helpers refuse as well: a push button has no check mark to ask about, a list has no
  // single text, and a text cannot be set on a number the page lacks.
  EXPECT_THROW(dlg.SplitPage().IsChecked(split::kStart), std::logic_error);
  EXPECT_THROW(Text(dlg.LogPage(), log::kList), std::logic_error);
  EXPECT_THROW(dlg.AboutPage().SetItemText(main::kBanner, "x"), std::logic_error);
}

}  // namespace
}  // namespace fendrill::test
