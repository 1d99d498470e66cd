// The window as a desktop user meets it: Qt's own texts in Chinese, the unit
// list read whole, each page its own keyboard cycle, boxes that hold only
// their page, file arguments and drops, remembered folders, the log's
// tooltip and copy, accessible names and icons at any size.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>
#include <QTreeWidget>
#include <QUrl>

#include "drop_down_list.h"
#include "file_chooser.h"
#include "layouts.h"
#include "resources.h"
#include "test_support.h"
#include "ui_test_support.h"

namespace fendrill::test {
namespace {

using namespace layouts;

std::unique_ptr<ui::CMainDlg> MakeMain() {
  auto dlg = std::make_unique<ui::CMainDlg>();
  dlg->CreateTopLevel();
  W(*dlg)->show();
  return dlg;
}

// Runs `f` on the first visible top-level widget of type T once it is up,
// polling while the code under test waits in its own loop.
template <typename T>
class WhenUp {
 public:
  explicit WhenUp(std::function<void(T*)> f) : m_f(std::move(f)) {
    QObject::connect(&m_poll, &QTimer::timeout, [this] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* t = qobject_cast<T*>(w);
        if (!t || !t->isVisible() || m_done) continue;
        m_done = true;
        m_f(t);
        return;
      }
    });
    m_poll.start(20);
  }
  bool Done() const { return m_done; }

 private:
  std::function<void(T*)> m_f;
  QTimer m_poll;
  bool m_done = false;
};

TEST(QtTexts, TheChooserSpeaksChinese) {
  QFileDialog chooser(nullptr);
  chooser.setOption(QFileDialog::DontUseNativeDialog);
  chooser.setFileMode(QFileDialog::ExistingFile);
  auto* buttons = chooser.findChild<QDialogButtonBox*>();
  ASSERT_NE(buttons, nullptr);
  QStringList texts;
  for (QAbstractButton* b : buttons->buttons()) texts << b->text();
  EXPECT_TRUE(texts.contains(U("打开(&O)")) || texts.contains(U("打开"))) << texts.join('|').toStdString();
  EXPECT_TRUE(texts.contains(U("取消"))) << texts.join('|').toStdString();
  // The labels of the chooser too.
  QStringList labels;
  for (QLabel* l : chooser.findChildren<QLabel*>()) labels << l->text();
  EXPECT_FALSE(labels.filter(QStringLiteral("Look in")).size()) << labels.join('|').toStdString();
  // The kind of a folder in its list, which Qt's translations leave out.
  EXPECT_EQ(QFileIconProvider().type(QFileInfo(QDir::tempPath())), U("文件夹"));
}

// The chooser's detail list writes sizes and dates in Chinese too.
TEST(QtTexts, TheChoosersSizesAndDatesAreChinese) {
  TempDir dir;
  WriteFile(dir / "ten.bin", "0123456789");
  WriteFile(dir / "big.bin", std::string(3 * 1024 + 100, 'x'));
  BoxAnswers boxes;
  QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("fendrill"),
                     QStringLiteral("fendrill"));
  settings.setValue("choosers/split/lastFolder", QS(dir.path()));
  settings.sync();
  auto dlg = MakeMain();
  std::map<QString, std::pair<QString, QString>> shown;  // name -> size, date
  WhenUp<QFileDialog> whenUp([&](QFileDialog* chooser) {
    auto* details = chooser->findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(details, nullptr);
    QAbstractItemModel* model = details->model();
    const QModelIndex root = details->rootIndex();
    EXPECT_TRUE(QTest::qWaitFor([&] { return model->rowCount(root) >= 2; }, 3000));
    for (int row = 0; row < model->rowCount(root); ++row) {
      const QString name = model->index(row, 0, root).data().toString();
      shown[name] = {model->index(row, 1, root).data().toString(), model->index(row, 3, root).data().toString()};
    }
    chooser->reject();
  });
  QTest::mouseClick(Item<QPushButton>(dlg->SplitPage(), split::kBrowse), Qt::LeftButton);
  ASSERT_TRUE(whenUp.Done());
  ASSERT_EQ(shown.count("ten.bin"), 1u);
  ASSERT_EQ(shown.count("big.bin"), 1u);
  EXPECT_EQ(shown["ten.bin"].first, U("10 字节"));
  EXPECT_TRUE(shown["big.bin"].first.startsWith("3.1")) << shown["big.bin"].first.toStdString();
  EXPECT_FALSE(shown["big.bin"].first.contains("bytes"));
  const QString date = shown["ten.bin"].second;
  EXPECT_EQ(date, QLocale(QLocale::Chinese, QLocale::China).toString(QFileInfo(QS(dir / "ten.bin")).lastModified(),
                                                                    QLocale::ShortFormat));
  for (const char* english : {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec",
                              "AM", "PM"}) {
    EXPECT_FALSE(date.contains(english)) << date.toStdString();
  }
}

TEST(UnitList, EveryUnitIsReadWholeInTheClosedList) {
  auto dlg = MakeMain();
  QComboBox* unit = Item<QComboBox>(dlg->SplitPage(), split::kUnit);
  for (int i = 0; i < unit->count(); ++i) {
    unit->setCurrentIndex(i);
    QStyleOptionComboBox option;
    option.initFrom(unit);
    option.currentText = unit->currentText();
    option.editable = false;
    option.frame = true;
    const QRect textRect =
        unit->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, unit);
    EXPECT_LE(unit->fontMetrics().horizontalAdvance(unit->currentText()), textRect.width())
        << unit->currentText().toStdString();
  }
}

bool Near(const QColor& a, const QColor& b, int tolerance) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

// Pixels of `image` inside `rect` of `colour`, or within `tolerance` of it in
// every channel (a style may shade a highlight).
int CountColour(const QImage& image, const QRect& rect, const QColor& colour, int tolerance = 0) {
  int n = 0;
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x) n += Near(QColor(image.pixel(x, y)), colour, tolerance);
  return n;
}

// The open list: every unit read whole, the current one on a highlight with
// its text in the highlight's own text colour, whatever the palette.
TEST(UnitList, TheOpenListShowsEveryUnitWholeOnAVisibleHighlight) {
  auto dlg = MakeMain();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(W(*dlg)));
  QComboBox* unit = Item<QComboBox>(dlg->SplitPage(), split::kUnit);
  for (int current = 0; current < unit->count(); ++current) {
    unit->setCurrentIndex(current);
    unit->showPopup();
    QAbstractItemView* list = unit->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
    QCoreApplication::processEvents();
    const QImage shown = list->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPalette palette = list->palette();
    for (int i = 0; i < unit->count(); ++i) {
      const QModelIndex index = list->model()->index(i, 0);
      const QRect item = list->visualRect(index);
      EXPECT_GE(item.width(), list->fontMetrics().horizontalAdvance(unit->itemText(i)) + 8)
          << unit->itemText(i).toStdString();
      EXPECT_TRUE(list->viewport()->rect().contains(item)) << unit->itemText(i).toStdString();
      if (i != current) continue;
      const QColor highlight = palette.color(QPalette::Active, QPalette::Highlight);
      const QColor text = palette.color(QPalette::Active, QPalette::HighlightedText);
      ASSERT_NE(highlight, text);
      EXPECT_GT(CountColour(shown, item, highlight, 24), item.width() * item.height() / 2) << "no highlight";
      // The text on it: pixels of neither the highlight nor the list's base.
      int ink = 0;
      for (int y = item.top(); y <= item.bottom(); ++y)
        for (int x = item.left(); x <= item.right(); ++x) {
          const QColor c(shown.pixel(x, y));
          ink += !Near(c, highlight, 24) && !Near(c, palette.color(QPalette::Base), 24);
        }
      EXPECT_GT(ink, 10) << "the current item's text does not show";
    }
    unit->hidePopup();
  }
}

// The closed list draws its arrow, and a focused list shows that it has the
// focus.
TEST(UnitList, TheClosedListDrawsItsArrowAndShowsFocus) {
  auto dlg = MakeMain();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(W(*dlg)));
  QApplication::setActiveWindow(W(*dlg));
  auto* unit = Item<ui::CDropDownList>(dlg->SplitPage(), split::kUnit);
  Item<QLineEdit>(dlg->SplitPage(), split::kPieceSize)->setFocus();
  const QImage unfocused = Grab(*unit);
  const QColor glyph = unit->palette().color(QPalette::Active, QPalette::ButtonText);
  EXPECT_GE(CountColour(unfocused, unit->ArrowRect(), glyph), 9) << "no arrow glyph";
  unit->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(unit->hasFocus());
  const QImage focused = Grab(*unit);
  EXPECT_NE(focused, unfocused);
  const QColor highlight = unit->palette().color(QPalette::Active, QPalette::Highlight);
  EXPECT_GT(CountColour(focused, unit->TextRect(), highlight), unit->TextRect().width() * 4);
  EXPECT_EQ(CountColour(unfocused, unit->TextRect(), highlight), 0);
}

// Tab from a page's last control comes back to its first; Shift+Tab from the
// first goes to the last. The order is the page's.
struct CycleCase {
  const char* name;
  int tab;
  std::vector<int> order;  // the enabled focusable controls, in order
};

class KeyboardCycle : public ::testing::TestWithParam<CycleCase> {};

TEST_P(KeyboardCycle, TabStaysInThePage) {
  auto dlg = MakeMain();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(W(*dlg)));
  QApplication::setActiveWindow(W(*dlg));
  Tabs(*dlg)->setCurrentIndex(GetParam().tab);
  ui::CLayoutDialog& page = GetParam().tab == 0 ? static_cast<ui::CLayoutDialog&>(dlg->SplitPage())
                                                : static_cast<ui::CLayoutDialog&>(dlg->MergePage());
  const std::vector<int>& order = GetParam().order;
  ui::QtControl(page, order.front()).setFocus();
  for (std::size_t i = 1; i <= order.size(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), &ui::QtControl(page, order[i % order.size()])) << "after Tab " << i;
  }
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget(), &ui::QtControl(page, order.back()));
}

INSTANTIATE_TEST_SUITE_P(
    Pages, KeyboardCycle,
    ::testing::Values(CycleCase{"split",
                                0,
                                {split::kPath, split::kSourceSize, split::kPieceSize, split::kUnit,
                                 split::kExpectedCount, split::kCreateBatch, split::kBrowse, split::kShowProgress,
                                 split::kCreateRecovery}},
                      CycleCase{"merge",
                                1,
                                {merge::kPath, merge::kOpen, merge::kPieceCount, merge::kMergedName,
                                 merge::kMergedSize, merge::kShowProgress}}),
    CaseName());

TEST(FlatButtons, FocusShows) {
  auto dlg = MakeMain();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(W(*dlg)));
  QApplication::setActiveWindow(W(*dlg));
  QPushButton* browse = Item<QPushButton>(dlg->SplitPage(), split::kBrowse);
  Item<QLineEdit>(dlg->SplitPage(), split::kPieceSize)->setFocus();
  const QImage unfocused = browse->grab().toImage();
  browse->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(browse->hasFocus());
  EXPECT_NE(browse->grab().toImage(), unfocused);
}

// A page's box holds its page only: the tab strip still takes a click, and
// the page is usable again once the box is answered.
TEST(PageBoxes, TheTabStripStaysUsable) {
  TempDir dir;
  ScriptedChooser chooser;
  auto dlg = MakeMain();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(W(*dlg)));
  chooser.picks.push_back(QS(dir / "missing.bin"));
  bool pageHeld = false, stripEnabled = false;
  int indexDuringBox = -1;
  QString text;
  WhenUp<QMessageBox> whenUp([&](QMessageBox* box) {
    text = box->text();
    pageHeld = !W(dlg->SplitPage())->isEnabled();
    stripEnabled = Tabs(*dlg)->isEnabled();
    QTest::mouseClick(Tabs(*dlg), Qt::LeftButton, {}, Tabs(*dlg)->tabRect(2).center());
    indexDuringBox = Tabs(*dlg)->currentIndex();
    box->buttons().front()->click();
  });
  QTest::mouseClick(Item<QPushButton>(dlg->SplitPage(), split::kBrowse), Qt::LeftButton);
  ASSERT_TRUE(whenUp.Done());
  EXPECT_EQ(text, U("无法打开文件!"));
  EXPECT_TRUE(pageHeld);
  EXPECT_TRUE(stripEnabled);
  EXPECT_EQ(indexDuringBox, 2);
  EXPECT_TRUE(W(dlg->LogPage())->isVisible());
  EXPECT_TRUE(W(dlg->SplitPage())->isEnabled());
}

// The boxes an operation raises: a notice (a refusal) holds the whole window,
// so a click on a tab switches nothing under it; the outcome holds only its
// page: the tab strip, the log and the other operation page take clicks, and
// that page starts no second operation while this one has not ended. Every
// box is wide enough for its caption.
struct HoldCase {
  const char* name;
  const char* pieceSize;
  const char* text;
  bool holdsWholeWindow;
};

class OperationBoxes : public ::testing::TestWithParam<HoldCase> {};

TEST_P(OperationBoxes, HoldWhatTheyShould) {
  const HoldCase& c = GetParam();
  TempDir dir;
  WriteFile(dir / "small.bin", PatternBytes(5000));
  WriteFile(dir / "a.001", std::string(1024, 'x'));
  WriteFile(dir / "a.002", "tail");
  ScriptedChooser chooser;
  auto dlg = MakeMain();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(W(*dlg)));
  // The merge page holds a set, ready to be joined.
  {
    BoxAnswers none;
    dlg->MergePage().OpenSet(dir / "a.001");
  }
  QPushButton* mergeStart = Item<QPushButton>(dlg->MergePage(), merge::kStart);
  ASSERT_TRUE(mergeStart->isEnabled());
  chooser.picks.push_back(QS(dir / "small.bin"));
  QTest::mouseClick(Item<QPushButton>(dlg->SplitPage(), split::kBrowse), Qt::LeftButton);
  QTest::keyClicks(Item<QLineEdit>(dlg->SplitPage(), split::kPieceSize), c.pieceSize);

  QString text, caption;
  bool windowEnabled = false, splitEnabled = true, stripEnabled = false, logEnabled = false, mergeEnabled = false;
  bool mergeStartEnabled = true;
  int indexDuringBox = -1, boxWidth = 0, captionWidth = 0;
  WhenUp<QMessageBox> whenUp([&](QMessageBox* box) {
    text = box->text();
    caption = box->windowTitle();
    boxWidth = box->width();
    captionWidth = box->fontMetrics().horizontalAdvance(caption);
    windowEnabled = W(*dlg)->isEnabled();
    splitEnabled = W(dlg->SplitPage())->isEnabled();
    stripEnabled = Tabs(*dlg)->isEnabled();
    logEnabled = W(dlg->LogPage())->isEnabled();
    mergeEnabled = W(dlg->MergePage())->isEnabled();
    mergeStartEnabled = mergeStart->isEnabled();
    QTest::mouseClick(Tabs(*dlg), Qt::LeftButton, {}, Tabs(*dlg)->tabRect(1).center());
    indexDuringBox = Tabs(*dlg)->currentIndex();
    box->buttons().front()->click();
  });
  QTest::mouseClick(Item<QPushButton>(dlg->SplitPage(), split::kStart), Qt::LeftButton);
  ASSERT_TRUE(whenUp.Done());
  EXPECT_EQ(text, U(c.text));
  EXPECT_EQ(windowEnabled, !c.holdsWholeWindow);
  EXPECT_FALSE(splitEnabled);
  EXPECT_EQ(stripEnabled && logEnabled && mergeEnabled, !c.holdsWholeWindow);
  EXPECT_FALSE(mergeStartEnabled);
  EXPECT_EQ(indexDuringBox, c.holdsWholeWindow ? 0 : 1);
  EXPECT_GE(boxWidth, captionWidth + 100) << caption.toStdString();
  // All usable again; the merge page can start its set.
  EXPECT_TRUE(W(*dlg)->isEnabled() && W(dlg->MergePage())->isEnabled() && W(dlg->SplitPage())->isEnabled());
  EXPECT_TRUE(mergeStart->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Boxes, OperationBoxes,
                         ::testing::Values(HoldCase{"a_notice_holds_the_window", "0", "子文件大小不能为0", true},
                                           HoldCase{"the_outcome_holds_its_page", "1", "分割成功", false}),
                         CaseName());

// `fendrill FILE` and `fendrill NAME.001`: the name's .001 decides the page.
TEST(FileArguments, OpenTheSplitOrTheMergePage) {
  TempDir dir;
  WriteFile(dir / "report.doc", PatternBytes(5000));
  WriteFile(dir / "a.001", std::string(1024, 'x'));
  WriteFile(dir / "a.002", "tail");
  WriteFile(dir / "a.duv", "a.txt");
  BoxAnswers boxes;
  {
    auto dlg = MakeMain();
    dlg->OpenArgument(dir / "report.doc");
    EXPECT_EQ(Tabs(*dlg)->currentIndex(), 0);
    EXPECT_TRUE(W(dlg->SplitPage())->isVisible());
    EXPECT_EQ(Text(dlg->SplitPage(), split::kPath), QS(dir / "report.doc"));
    EXPECT_EQ(Text(dlg->SplitPage(), split::kSourceSize), "4");
    EXPECT_TRUE(dlg->SplitPage().HasSource());
  }
  {
    auto dlg = MakeMain();
    // A name relative to the current directory is taken there.
    ChangeDir here(dir.path());
    dlg->OpenArgument("a.001");
    EXPECT_EQ(Tabs(*dlg)->currentIndex(), 1);
    EXPECT_TRUE(W(dlg->MergePage())->isVisible());
    EXPECT_EQ(Text(dlg->MergePage(), merge::kPath), QS(dir / "a.001"));
    EXPECT_EQ(Text(dlg->MergePage(), merge::kPieceCount), "2");
    EXPECT_EQ(Text(dlg->MergePage(), merge::kMergedName), "a.txt");
    EXPECT_TRUE(Item<QPushButton>(dlg->MergePage(), merge::kStart)->isEnabled());
  }
  {
    // A file that is not there: the split page says it cannot open it.
    auto dlg = MakeMain();
    dlg->OpenArgument(dir / "gone.bin");
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, U("无法打开文件!"));
    EXPECT_EQ(boxes.boxes[0].owner, &dlg->SplitPage());
    EXPECT_FALSE(dlg->SplitPage().HasSource());
  }
}

// Files dragged onto the pages: what a page can take shows the drop cursor
// and is taken; anything else is refused while it is dragged.
struct DropCase {
  const char* name;
  int tab;
  std::vector<const char*> urls;  // relative to the folder; "http:" ones as they stand
  bool accepted;
  // What the drag source offers; a file manager offers a move by default.
  Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
};

class Drops : public ::testing::TestWithParam<DropCase> {};

TEST_P(Drops, AcceptedOrRefused) {
  const DropCase& c = GetParam();
  TempDir dir;
  WriteFile(dir / "report.doc", PatternBytes(3000));
  WriteFile(dir / "a.001", std::string(1024, 'x'));
  WriteFile(dir / "a.002", "tail");
  std::filesystem::create_directory(dir / "folder.001");
  BoxAnswers boxes;
  auto dlg = MakeMain();
  Tabs(*dlg)->setCurrentIndex(c.tab);
  ui::CLayoutDialog& page = c.tab == 0 ? static_cast<ui::CLayoutDialog&>(dlg->SplitPage())
                                       : static_cast<ui::CLayoutDialog&>(dlg->MergePage());
  QList<QUrl> urls;
  for (const char* u : c.urls) {
    urls << (QString(u).startsWith("http:") ? QUrl(u) : QUrl::fromLocalFile(QS(dir / u)));
  }
  QMimeData mime;
  mime.setUrls(urls);
  // Over a field of the page as well as over its background.
  const QPoint over = ui::QtControl(page, c.tab == 0 ? split::kPath : merge::kPath).geometry().center();
  // Shift held: the source proposes a move wherever it offers one, as a file
  // manager does.
  QDragEnterEvent enter(over, c.offered, &mime, Qt::LeftButton, Qt::ShiftModifier);
  if (c.offered & Qt::MoveAction) {
    ASSERT_EQ(enter.proposedAction(), Qt::MoveAction);
  }
  QApplication::sendEvent(W(page), &enter);
  EXPECT_EQ(enter.isAccepted(), c.accepted);
  QDragMoveEvent move(over, c.offered, &mime, Qt::LeftButton, Qt::ShiftModifier);
  QApplication::sendEvent(W(page), &move);
  EXPECT_EQ(move.isAccepted(), c.accepted);
  QDropEvent drop(QPointF(over), c.offered, &mime, Qt::LeftButton, Qt::ShiftModifier);
  QApplication::sendEvent(W(page), &drop);
  EXPECT_EQ(drop.isAccepted(), c.accepted);
  if (c.accepted) {
    // Taken as a copy, whatever the source proposed: the source keeps its file.
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    EXPECT_EQ(move.dropAction(), Qt::CopyAction);
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
  }
  EXPECT_TRUE(boxes.boxes.empty());
  const QString path = Text(page, c.tab == 0 ? split::kPath : merge::kPath);
  if (!c.accepted) {
    EXPECT_EQ(path, "");
    return;
  }
  EXPECT_EQ(path, QS(dir / c.urls[0]));
  if (c.tab == 1) {
    EXPECT_EQ(Text(page, merge::kPieceCount), "2");
  }
  // The page's own fields let the drop through to the page.
  EXPECT_TRUE(W(page)->acceptDrops());
  EXPECT_FALSE(ui::QtControl(page, c.tab == 0 ? split::kPath : merge::kPath).acceptDrops());
}

INSTANTIATE_TEST_SUITE_P(
    Pages, Drops,
    ::testing::Values(DropCase{"split_takes_a_file", 0, {"report.doc"}, true},
                      DropCase{"split_takes_a_piece_too", 0, {"a.001"}, true},
                      DropCase{"split_refuses_a_folder", 0, {"folder.001"}, false},
                      DropCase{"split_refuses_two_files", 0, {"report.doc", "a.001"}, false},
                      DropCase{"split_refuses_a_missing_file", 0, {"gone.doc"}, false},
                      DropCase{"split_refuses_a_web_address", 0, {"http://example.org/x.doc"}, false},
                      DropCase{"split_takes_a_copy_only_drag", 0, {"report.doc"}, true, Qt::CopyAction},
                      DropCase{"split_refuses_a_move_only_drag", 0, {"report.doc"}, false, Qt::MoveAction},
                      DropCase{"merge_takes_a_first_piece", 1, {"a.001"}, true},
                      DropCase{"merge_refuses_a_later_piece", 1, {"a.002"}, false},
                      DropCase{"merge_refuses_another_file", 1, {"report.doc"}, false},
                      DropCase{"merge_refuses_a_folder_named_like_a_piece", 1, {"folder.001"}, false}),
    CaseName());

// Each chooser opens where it was last used, in this run and the next: the
// folder is kept in the XDG config folder.
TEST(Choosers, RememberTheirFolders) {
  TempDir dir;
  std::filesystem::create_directories(dir / "sources");
  std::filesystem::create_directories(dir / "pieces");
  WriteFile(dir / "sources/s.bin", "abc");
  WriteFile(dir / "pieces/p.001", "abc");
  BoxAnswers boxes;
  auto dlg = MakeMain();
  // Picks `file` in the chooser that comes up, noting where it opened.
  const auto pickIn = [&](QPushButton* button, const std::string& file) {
    QString openedIn;
    WhenUp<QFileDialog> whenUp([&](QFileDialog* chooser) {
      openedIn = chooser->directory().absolutePath();
      // Typed as a user would: the whole path in the name field.
      auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      ASSERT_NE(name, nullptr);
      name->setText(QS(file));
      QMetaObject::invokeMethod(chooser, "accept", Qt::QueuedConnection);
    });
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(whenUp.Done());
    return openedIn;
  };
  pickIn(Item<QPushButton>(dlg->SplitPage(), split::kBrowse), dir / "sources/s.bin");
  pickIn(Item<QPushButton>(dlg->MergePage(), merge::kOpen), dir / "pieces/p.001");
  EXPECT_EQ(Text(dlg->SplitPage(), split::kPath), QS(dir / "sources/s.bin"));

  // On disk, under the config folder.
  const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
  ASSERT_FALSE(configHome.isEmpty());
  QSettings stored(configHome + "/fendrill/fendrill.conf", QSettings::IniFormat);
  EXPECT_EQ(stored.value("choosers/split/lastFolder").toString(), QS(dir / "sources"));
  EXPECT_EQ(stored.value("choosers/merge/lastFolder").toString(), QS(dir / "pieces"));

  // A window made afresh opens each chooser in its own folder.
  dlg.reset();
  auto again = MakeMain();
  EXPECT_EQ(pickIn(Item<QPushButton>(again->SplitPage(), split::kBrowse), dir / "sources/s.bin"), QS(dir / "sources"));
  EXPECT_EQ(pickIn(Item<QPushButton>(again->MergePage(), merge::kOpen), dir / "pieces/p.001"), QS(dir / "pieces"));
}

// The log: a cut record's full text in a tooltip, the selected records
// copied as text.
TEST(LogPage, TooltipForCutTextAndCopiedRecords) {
  auto dlg = MakeMain();
  ui::CLogPage& log = dlg->LogPage();
  Tabs(*dlg)->setCurrentIndex(2);
  const std::string longText = "分割\t" + std::string(120, 'x') + ".bin";
  log.Append("2026-01-02 03:04:05", "合并\tshort");
  log.Append("2026-01-02 03:04:06", longText);
  log.Append("2026-01-02 03:04:07", "分割\tthird");
  ui::CListView* list = LogList(*dlg);
  const QRect shortCell = list->visualRect(list->model()->index(0, 1));
  const QRect longCell = list->visualRect(list->model()->index(1, 1));
  EXPECT_EQ(list->CutText(longCell.center()), QS(longText));
  EXPECT_EQ(list->CutText(shortCell.center()), "");

  QHelpEvent help(QEvent::ToolTip, longCell.center(), list->viewport()->mapToGlobal(longCell.center()));
  QApplication::sendEvent(list->viewport(), &help);
  EXPECT_EQ(QToolTip::text(), QS(longText));

  ASSERT_NE(list->CopyAction(), nullptr);
  EXPECT_EQ(list->CopyAction()->text(), U("复制"));
  EXPECT_TRUE(list->actions().contains(list->CopyAction()));
  list->topLevelItem(2)->setSelected(true);
  list->topLevelItem(0)->setSelected(true);
  list->CopyAction()->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(),
            U("2026-01-02 03:04:05\t合并\tshort\n2026-01-02 03:04:07\t分割\tthird"));
  EXPECT_EQ(list->contextMenuPolicy(), Qt::CustomContextMenu);
}

// What a screen reader is told about what is painted.
TEST(Accessibility, PaintedLabelsPicturesFieldsAndZonesHaveNames) {
  auto dlg = MakeMain();
  for (ui::CLayoutDialog* page : std::initializer_list<ui::CLayoutDialog*>{
           &dlg->SplitPage(), &dlg->MergePage(), &dlg->LogPage(), &dlg->AboutPage()}) {
    for (QWidget* w : ui::QtControls(*page)) {
      if (auto* label = qobject_cast<ui::CStaticText*>(w)) {
        EXPECT_EQ(label->accessibleName(), label->text());
      }
      if (auto* picture = qobject_cast<QLabel*>(w); picture && !picture->pixmap().isNull()) {
        EXPECT_EQ(picture->accessibleName(), U("Fendrill 标志"));
      }
    }
  }
  EXPECT_EQ(Item<QLineEdit>(dlg->SplitPage(), split::kPieceSize)->accessibleName(), U("子文件大小"));
  EXPECT_EQ(Item<QComboBox>(dlg->SplitPage(), split::kUnit)->accessibleName(), U("子文件大小"));
  EXPECT_EQ(Item<QLineEdit>(dlg->MergePage(), merge::kMergedName)->accessibleName(), U("合并后文件名"));
  EXPECT_EQ(Item<QLineEdit>(dlg->MergePage(), merge::kMergedSize)->accessibleName(), U("文件大小"));
  ASSERT_EQ(CaptionZones(*dlg).size(), 2u);
  EXPECT_EQ(CaptionZones(*dlg)[0]->accessibleName(), U("最小化"));
  EXPECT_EQ(CaptionZones(*dlg)[1]->accessibleName(), U("关闭"));
  EXPECT_EQ(CaptionZones(*dlg)[0]->geometry(), QRect(395, 0, 22, 21));
  // What Qt's accessible interfaces, and so AT-SPI, are told: labels are
  // labels, the caption's zones buttons, the unit list has its own name and
  // its unit as value.
  for (ui::CLayoutDialog* page : std::initializer_list<ui::CLayoutDialog*>{&dlg->SplitPage(), &dlg->MergePage()}) {
    for (QWidget* w : ui::QtControls(*page)) {
      auto* label = qobject_cast<ui::CStaticText*>(w);
      if (!label) continue;
      QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(label);
      ASSERT_NE(iface, nullptr);
      EXPECT_EQ(iface->role(), QAccessible::StaticText) << label->text().toStdString();
      EXPECT_EQ(iface->text(QAccessible::Name), label->text());
    }
  }
  for (QWidget* zone : CaptionZones(*dlg)) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(zone);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::Button);
    EXPECT_EQ(iface->text(QAccessible::Name), zone->accessibleName());
  }
  QAccessibleInterface* unit = QAccessible::queryAccessibleInterface(Item<QComboBox>(dlg->SplitPage(), split::kUnit));
  ASSERT_NE(unit, nullptr);
  EXPECT_EQ(unit->role(), QAccessible::ComboBox);
  EXPECT_EQ(unit->text(QAccessible::Name), U("子文件大小"));
  EXPECT_EQ(unit->text(QAccessible::Value), "KB");
  ASSERT_NE(unit->actionInterface(), nullptr);
  EXPECT_TRUE(unit->actionInterface()->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
  // A label changed later is read with its new text.
  ui::CStaticText label(U("旧"));
  label.setText(U("新"));
  EXPECT_EQ(label.accessibleName(), U("新"));
}

// The window's icon is resource 131, drawn afresh at every size asked for:
// a large one is as sharp as the SVG, not a small picture blown up.
TEST(Icons, TheApplicationIconIsDrawnAtAnySize) {
  auto dlg = MakeMain();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(W(*dlg)));
  QCoreApplication::processEvents();
  const QIcon icon = W(*dlg)->windowIcon();
  for (int size : {16, 32, 48, 128}) {
    const QImage shown = icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(shown.size(), QSize(size, size));
    EXPECT_EQ(shown, ui::IconPixmap(layouts::kAppIcon, size).toImage().convertToFormat(QImage::Format_ARGB32))
        << size;
  }
  const QImage blownUp = ui::IconPixmap(layouts::kAppIcon, 32)
                             .scaled(128, 128, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .toImage()
                             .convertToFormat(QImage::Format_ARGB32);
  EXPECT_NE(icon.pixmap(128, 128).toImage().convertToFormat(QImage::Format_ARGB32), blownUp);
}

// Without a window manager nothing takes a minimized window away: it comes
// back as it was, painted without the icon over its pages.
TEST(MainWindow, MinimizeWithoutAWindowManagerLeavesNoStuckState) {
  auto dlg = MakeMain();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(W(*dlg)));
  const QImage before = Grab(*dlg);
  QTest::mouseClick(W(*dlg), Qt::LeftButton, {}, QPoint(400, 10));
  EXPECT_TRUE(W(*dlg)->isMinimized());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !W(*dlg)->isMinimized(); }, 3000));
  EXPECT_TRUE(W(*dlg)->isVisible());
  EXPECT_EQ(Grab(*dlg), before);
}

// The thin border: a one-pixel ring just outside the client area that
// follows the window and goes with it.
TEST(MainWindow, AThinBorderOutsideTheClientArea) {
  auto dlg = MakeMain();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(W(*dlg)));
  QWidget* border = Border(*dlg);
  ASSERT_NE(border, nullptr);
  EXPECT_EQ(W(*dlg)->size(), QSize(447, 276));
  EXPECT_TRUE(border->isVisible());
  EXPECT_EQ(border->geometry(), W(*dlg)->geometry().adjusted(-1, -1, 1, 1));
  EXPECT_TRUE(border->testAttribute(Qt::WA_TransparentForMouseEvents) ||
              border->windowFlags().testFlag(Qt::WindowTransparentForInput));
  const QImage ring = border->grab().toImage();
  EXPECT_EQ(QColor(ring.pixel(0, 100)), QColor(Qt::black));
  EXPECT_EQ(QColor(ring.pixel(448, 100)), QColor(Qt::black));
  W(*dlg)->move(W(*dlg)->pos() + QPoint(30, 20));
  EXPECT_EQ(border->geometry(), W(*dlg)->geometry().adjusted(-1, -1, 1, 1));
  W(*dlg)->hide();
  EXPECT_FALSE(border->isVisible());
}

// The progress window is an owned tool window: no taskbar entry of its own.
TEST(ProgressWindow, StaysOffTheTaskbar) {
  auto dlg = MakeMain();
  for (ui::CProgressDlg* progress : {&dlg->SplitPage().ProgressWindow(), &dlg->MergePage().ProgressWindow()}) {
    QWidget* w = W(*progress);
    EXPECT_EQ(w->windowType(), Qt::Tool);
    EXPECT_TRUE(w->isWindow());
    EXPECT_EQ(w->window()->parentWidget() ? w->parentWidget()->window() : nullptr, W(*dlg));
  }
}

}  // namespace
}  // namespace fendrill::test
