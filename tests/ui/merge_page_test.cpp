// The merge page in the real main window: opening a first piece, what the
// fields show, the empty name, the replacement question, damaged sets, file
// errors, the progress window, the keyboard, and the whole program from a
// split on the first tab to the log on the third.
#include <gtest/gtest.h>

#include <cstdlib>

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QListView>
#include <QTimer>
#include <QTest>
#include <QTreeWidget>

#include "layouts.h"
#include "operation_log.h"
#include "test_support.h"
#include "ui_test_support.h"

namespace fendrill::test {
namespace {

using namespace layouts;
using ui::BoxAnswer;
using ui::BoxButtons;
using ui::BoxIcon;

class MergePage : public ::testing::Test {
 protected:
  void SetUp() override {
    dlg.CreateTopLevel();
    W(dlg)->show();
    ClickTab(1);
  }
  void ClickTab(int index) { QTest::mouseClick(Tabs(dlg), Qt::LeftButton, {}, Tabs(dlg)->tabRect(index).center()); }
  ui::CMergePage& page() { return dlg.MergePage(); }
  QString Field(int id) { return Text(page(), id); }
  bool StartEnabled() { return Item<QPushButton>(page(), merge::kStart)->isEnabled(); }

  // a.001 and a.002 of 1024 bytes, a.003 of 300: 2348 bytes in all.
  std::string ThreePieces(const std::string& title = "a") {
    joined = PatternBytes(2348, 7);
    WriteFile(dir / (title + ".001"), joined.substr(0, 1024));
    WriteFile(dir / (title + ".002"), joined.substr(1024, 1024));
    WriteFile(dir / (title + ".003"), joined.substr(2048));
    return dir / (title + ".001");
  }
  void Open(const std::string& path) {
    chooser.picks.push_back(QS(path));
    QTest::mouseClick(Item<QPushButton>(page(), merge::kOpen), Qt::LeftButton);
  }
  void TypeName(const char* name) {
    QLineEdit* edit = Item<QLineEdit>(page(), merge::kMergedName);
    edit->clear();
    // Key by key; characters no key carries come as text, as from an input method.
    for (QChar ch : QString::fromUtf8(name)) {
      QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
  }
  void PressStart() { QTest::mouseClick(Item<QPushButton>(page(), merge::kStart), Qt::LeftButton); }
  QTreeWidget* Log() { return LogList(dlg); }
  void ExpectSetShown(const std::string& path, const char* count, const char* name, const char* kb) {
    EXPECT_EQ(Field(merge::kPath), QS(path));
    EXPECT_EQ(Field(merge::kPieceCount), count);
    EXPECT_EQ(Field(merge::kMergedName), U(name));
    EXPECT_EQ(Field(merge::kMergedSize), kb);
    EXPECT_TRUE(StartEnabled());
  }
  void ExpectCleared() {
    EXPECT_EQ(Field(merge::kPath), "");
    EXPECT_EQ(Field(merge::kMergedName), "");
    EXPECT_EQ(Field(merge::kPieceCount), "0");
    EXPECT_EQ(Field(merge::kMergedSize), "0");
    EXPECT_FALSE(StartEnabled());
  }

  TempDir dir;
  std::string joined;
  BoxAnswers boxes;
  ScriptedChooser chooser;
  ui::CMainDlg dlg;
};

TEST_F(MergePage, OpeningTheFirstPieceOfAThreePieceSet) {
  EXPECT_FALSE(StartEnabled());
  const std::string first = ThreePieces();
  WriteFile(dir / "a.duv", "a.txt");
  Open(first);
  EXPECT_TRUE(boxes.boxes.empty());
  // The chooser offers first pieces only.
  EXPECT_EQ(chooser.filters, std::vector<QString>{U("分割子文件(*.001)")});
  ExpectSetShown(first, "3", "a.txt", "2");
  EXPECT_TRUE(page().HasFirstPiece());

  // Cancelling the chooser changes nothing.
  QTest::mouseClick(Item<QPushButton>(page(), merge::kOpen), Qt::LeftButton);
  EXPECT_TRUE(boxes.boxes.empty());
  ExpectSetShown(first, "3", "a.txt", "2");
  EXPECT_TRUE(page().HasFirstPiece());
}

// The platform's chooser itself, opened from the merge page's button: it
// offers first pieces and nothing else.
TEST(MergePageChooser, ThePlatformChooserListsOnlyFirstPieces) {
  TempDir dir;
  for (const char* name : {"a.001", "a.002", "a.duv", "b.001", "b.0010", "notes.txt"}) WriteFile(dir / name, "x");
  BoxAnswers boxes;
  ui::CMainDlg dlg;
  dlg.CreateTopLevel();
  W(dlg)->show();
  QStringList filters, listed;
  bool seen = false;
  QTimer poll;
  int tries = 0;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!chooser) return;
    // Qt's chooser may open where an earlier one was left; look in ours.
    if (!seen) chooser->setDirectory(QS(dir.path().string()));
    seen = true;
    filters = chooser->nameFilters();
    auto* view = chooser->findChild<QListView*>("listView");
    // The list as its view has it (through the chooser's proxy, if any).
    QAbstractItemModel* model = view ? view->model() : nullptr;
    listed.clear();
    if (view && model) {
      const QModelIndex root = view->rootIndex();
      for (int row = 0; row < model->rowCount(root); ++row) {
        const QModelIndex i = model->index(row, 0, root);
        const QString name = i.data().toString();
        if (!QFileInfo(QS(dir / name.toStdString())).isDir() && (model->flags(i) & Qt::ItemIsEnabled)) listed << name;
      }
    }
    // The folder is read in the background; give it a moment.
    if (listed.size() >= 2 || ++tries > 60) chooser->reject();
  });
  poll.start(50);
  QTest::mouseClick(Item<QPushButton>(dlg.MergePage(), merge::kOpen), Qt::LeftButton);
  poll.stop();
  ASSERT_TRUE(seen);
  EXPECT_EQ(filters, QStringList{U("分割子文件(*.001)")});
  listed.sort();
  EXPECT_EQ(listed, (QStringList{"a.001", "b.001"}));
  // Cancelled: nothing was opened.
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(Text(dlg.MergePage(), merge::kPath), "");
  EXPECT_FALSE(dlg.MergePage().HasFirstPiece());
}

struct DiscoveryCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;  // name, bytes
  const char* chosen;
  const char* count;
  const char* mergedName;  // 1029 held "earlier.bin" before
  const char* kb;
};

class MergePageDiscovery : public MergePage, public ::testing::WithParamInterface<DiscoveryCase> {};

TEST_P(MergePageDiscovery, ShowsWhatWasFound) {
  for (const auto& [name, bytes] : GetParam().files) WriteFile(dir / name, bytes);
  page().SetItemText(merge::kMergedName, "earlier.bin");
  Open(dir / GetParam().chosen);
  EXPECT_TRUE(boxes.boxes.empty());
  ExpectSetShown(dir / GetParam().chosen, GetParam().count, GetParam().mergedName, GetParam().kb);
}

const std::string k1024(1024, 'x');
INSTANTIATE_TEST_SUITE_P(
    Sets, MergePageDiscovery,
    ::testing::Values(
        DiscoveryCase{
            "no_name_file_keeps_the_field", {{"b.001", k1024}, {"b.002", "tail"}}, "b.001", "2", "earlier.bin", "1"},
        DiscoveryCase{"lone_piece", {{"a.001", std::string(10240, 'y')}}, "a.001", "1", "earlier.bin", "10"},
        DiscoveryCase{"gap_stops_the_count",
                      {{"a.001", k1024}, {"a.002", k1024}, {"a.003", k1024}, {"a.005", k1024}, {"a.duv", "a"}},
                      "a.001",
                      "3",
                      "a",
                      "3"},
        DiscoveryCase{"name_file_with_a_folder_gives_its_last_part",
                      {{"a.001", k1024}, {"a.002", k1024}, {"a.duv", "D:\\docs\\..\\a.txt"}},
                      "a.001",
                      "2",
                      "a.txt",
                      "2"},
        DiscoveryCase{"empty_name_file_empties_the_field",
                      {{"a.001", k1024}, {"a.002", "tail"}, {"a.duv", ""}},
                      "a.001",
                      "2",
                      "",
                      "1"},
        DiscoveryCase{"long_name_file_gives_the_piece_title",
                      {{"report.doc.001", k1024}, {"report.doc.duv", std::string(300, 'n')}},
                      "report.doc.001",
                      "1",
                      "report.doc",
                      "1"},
        DiscoveryCase{"gbk_name_file",
                      {{"r.001", k1024}, {"r.duv", "\xb1\xa8\xb8\xe6.doc"}},  // 报告.doc in GBK
                      "r.001",
                      "1",
                      "报告.doc",
                      "1"},
        // The short last piece chosen: the total is still the sum of all three.
        DiscoveryCase{"last_piece_chosen",
                      {{"a.001", k1024}, {"a.002", k1024}, {"a.003", std::string(300, 'z')}, {"a.duv", "a.txt"}},
                      "a.003",
                      "3",
                      "a.txt",
                      "2"}),
    CaseName());

TEST_F(MergePage, ChoosingTheShortLastPieceStillJoinsWholePieces) {
  ThreePieces();
  WriteFile(dir / "a.duv", "a.txt");
  Open(dir / "a.003");
  PressStart();
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, U("合并成功"));
  EXPECT_TRUE(ReadFile(dir / "a.txt") == joined);
  // A set with no checksum file: the record, then a line that says so.
  ASSERT_EQ(Log()->topLevelItemCount(), 2);
  EXPECT_EQ(Log()->topLevelItem(0)->text(1), QS(MergeRecordDescription("a", dir / "a.txt")));
  EXPECT_EQ(Log()->topLevelItem(1)->text(1), U("这组子文件没有校验文件，合并结果未经核对。"));
}

// Whether the joined file was checked: a set with a checksum file (here one
// sha256sum wrote) is logged with its record alone; a set without one gets a
// line after its record, at the same time, saying its result is unchecked.
struct CheckedCase {
  const char* name;
  bool withChecksums;
};

class MergeChecked : public MergePage, public ::testing::WithParamInterface<CheckedCase> {};

TEST_P(MergeChecked, TheLogSaysWhetherTheResultWasChecked) {
  const std::string first = ThreePieces();
  WriteFile(dir / "a.duv", "a.txt");
  if (GetParam().withChecksums) {
    const std::string cmd = "cd '" + dir.path().string() + "' && sha256sum a.001 a.002 a.003 > a.sha256";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  Open(first);
  PressStart();
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, U("合并成功"));
  EXPECT_TRUE(ReadFile(dir / "a.txt") == joined);
  ASSERT_EQ(Log()->topLevelItemCount(), GetParam().withChecksums ? 1 : 2);
  EXPECT_EQ(Log()->topLevelItem(0)->text(1), QS(MergeRecordDescription("a", dir / "a.txt")));
  if (!GetParam().withChecksums) {
    EXPECT_EQ(Log()->topLevelItem(1)->text(1), U("这组子文件没有校验文件，合并结果未经核对。"));
    EXPECT_EQ(Log()->topLevelItem(1)->text(0), Log()->topLevelItem(0)->text(0));
  }
}

INSTANTIATE_TEST_SUITE_P(Sets, MergeChecked,
                         ::testing::Values(CheckedCase{"with_a_checksum_file", true},
                                           CheckedCase{"without_one", false}),
                         CaseName());

TEST_F(MergePage, AnEmptyNameIsAskedForAndNothingIsWritten) {
  const std::string first = ThreePieces();  // no name file: 1029 stays empty
  Open(first);
  ASSERT_EQ(Field(merge::kMergedName), "");
  const auto before = ListFolder(dir.path());
  Item<QPushButton>(page(), merge::kOpen)->setFocus();
  PressStart();
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, U("请输入合并后文件名"));
  EXPECT_EQ(boxes.boxes[0].icon, BoxIcon::Exclamation);
  EXPECT_EQ(boxes.boxes[0].caption, QS(ui::ApplicationTitle()));
  EXPECT_EQ(boxes.boxes[0].owner, &page());
  EXPECT_EQ(W(page())->focusWidget(), Item<QLineEdit>(page(), merge::kMergedName));
  ExpectSetShown(first, "3", "", "2");
  EXPECT_TRUE(page().HasFirstPiece());
  EXPECT_EQ(ListFolder(dir.path()), before);
  EXPECT_EQ(Log()->topLevelItemCount(), 0);

  // The user types a name and starts again.
  TypeName("a.bin");
  PressStart();
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(boxes.boxes[1].text, U("合并成功"));
  EXPECT_TRUE(ReadFile(dir / "a.bin") == joined);
}

TEST_F(MergePage, TheReplacementQuestion) {
  const std::string first = ThreePieces();
  WriteFile(dir / "a.duv", "a.txt");
  const std::string existing = PatternBytes(10000, 3);
  WriteFile(dir / "a.txt", existing);
  Open(first);
  const auto before = ListFolder(dir.path());

  // Cancel: nothing changes and the page is ready to go again.
  boxes.answers = {BoxAnswer::Cancel};
  PressStart();
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, U("文件a.txt已存在，要覆盖吗"));
  EXPECT_EQ(boxes.boxes[0].caption, "Fendrill");
  EXPECT_EQ(boxes.boxes[0].icon, BoxIcon::Question);
  EXPECT_EQ(boxes.boxes[0].buttons, BoxButtons::OkCancel);
  EXPECT_EQ(boxes.boxes[0].owner, &page());
  EXPECT_TRUE(ReadFile(dir / "a.txt") == existing);
  EXPECT_EQ(ListFolder(dir.path()), before);
  ExpectSetShown(first, "3", "a.txt", "2");
  EXPECT_TRUE(page().HasFirstPiece());
  EXPECT_FALSE(W(page().ProgressWindow())->isVisible());
  EXPECT_EQ(Log()->topLevelItemCount(), 0);

  // OK: the longer file is replaced by exactly the joined bytes.
  PressStart();
  ASSERT_EQ(boxes.boxes.size(), 3u);
  EXPECT_EQ(boxes.boxes[1].icon, BoxIcon::Question);
  EXPECT_EQ(boxes.boxes[2].text, U("合并成功"));
  EXPECT_EQ(boxes.boxes[2].icon, BoxIcon::Information);
  EXPECT_EQ(boxes.boxes[2].caption, "Fendrill");
  EXPECT_TRUE(ReadFile(dir / "a.txt") == joined);
  // No temporary file stays behind.
  EXPECT_EQ(ListFolder(dir.path()), before);
  ExpectCleared();
  EXPECT_FALSE(page().HasFirstPiece());
  // A set with no checksum file: the record, then a line that says so.
  ASSERT_EQ(Log()->topLevelItemCount(), 2);
  EXPECT_EQ(Log()->topLevelItem(0)->text(1), QS(MergeRecordDescription("a", dir / "a.txt")));
  EXPECT_EQ(Log()->topLevelItem(1)->text(1), U("这组子文件没有校验文件，合并结果未经核对。"));
}

TEST_F(MergePage, ADamagedSetIsRefusedAndNothingIsWritten) {
  const std::string first = ThreePieces();
  WriteFile(dir / "a.duv", "a.txt");
  // A middle piece cut short, as by a broken download.
  WriteFile(dir / "a.002", joined.substr(1024, 1000));
  Open(first);
  const auto before = ListFolder(dir.path());
  PressStart();
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text,
            U("子文件a.002的大小与这组子文件不符：子文件不完整，或混入了另一次分割的子文件。未进行合并。"));
  EXPECT_EQ(boxes.boxes[0].icon, BoxIcon::Exclamation);
  EXPECT_EQ(boxes.boxes[0].owner, &page());
  EXPECT_EQ(ListFolder(dir.path()), before);
  EXPECT_FALSE(std::filesystem::exists(dir / "a.txt"));
  EXPECT_EQ(Log()->topLevelItemCount(), 0);
  EXPECT_FALSE(W(page().ProgressWindow())->isVisible());
  // Refused: the fields stay for the user to see.
  ExpectSetShown(first, "3", "a.txt", "2");  // 2324 bytes
}

TEST_F(MergePage, AFailedOpenKeepsTheEarlierSetShownAndStartAsksForItAgain) {
  const std::string first = ThreePieces();
  WriteFile(dir / "a.duv", "a.txt");
  Open(first);
  Open(dir / "gone.001");
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, U("无法打开文件gone.001"));
  EXPECT_EQ(boxes.boxes[0].icon, BoxIcon::Exclamation);
  EXPECT_EQ(boxes.boxes[0].caption, QS(ui::ApplicationTitle()));
  // The earlier piece is let go, its set stays shown.
  EXPECT_FALSE(page().HasFirstPiece());
  ExpectSetShown(first, "3", "a.txt", "2");

  // The shown set is no longer held: start writes nothing and asks for it.
  const auto before = ListFolder(dir.path());
  PressStart();
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(boxes.boxes[1].text, U("这组子文件已不再打开，请重新打开第一个子文件后再合并。"));
  EXPECT_EQ(ListFolder(dir.path()), before);
  ExpectSetShown(first, "3", "a.txt", "2");

  // Opened again, it joins.
  Open(first);
  PressStart();
  ASSERT_EQ(boxes.boxes.size(), 3u);
  EXPECT_EQ(boxes.boxes[2].text, U("合并成功"));
  EXPECT_TRUE(ReadFile(dir / "a.txt") == joined);
  ExpectCleared();
}

TEST_F(MergePage, AFirstPieceGoneBeforeStartIsReportedAndNothingIsWritten) {
  const std::string first = ThreePieces();
  WriteFile(dir / "a.duv", "a.txt");
  Open(first);
  Open(dir / "gone.001");
  std::filesystem::remove(first);
  const auto before = ListFolder(dir.path());
  PressStart();
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(boxes.boxes[1].text, U("这组子文件已不再打开，请重新打开第一个子文件后再合并。"));
  EXPECT_EQ(ListFolder(dir.path()), before);
  EXPECT_EQ(Log()->topLevelItemCount(), 0);
  EXPECT_TRUE(StartEnabled());
}

TEST_F(MergePage, APieceHeldByAnotherIsFoundAndTheMergeNamesIt) {
  const std::string first = ThreePieces();
  WriteFile(dir / "a.duv", "a.txt");
  // Another program holds the last piece: discovery measures it without
  // opening it; the merge cannot read it and says which piece it was.
  PosixFileService files;
  auto held = files.OpenReadExclusive(dir / "a.003");
  ASSERT_TRUE(held);
  Open(first);
  EXPECT_TRUE(boxes.boxes.empty());
  ExpectSetShown(first, "3", "a.txt", "2");
  const auto before = ListFolder(dir.path());
  PressStart();
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_TRUE(boxes.boxes[0].text.startsWith(U("文件操作失败：") + QS(dir / "a.003")))
      << boxes.boxes[0].text.toStdString();
  EXPECT_EQ(ListFolder(dir.path()), before);
  EXPECT_TRUE(page().HasFirstPiece());

  // Once the piece is free the shown set joins under the name in the field.
  held.reset();
  PressStart();
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(boxes.boxes[1].text, U("合并成功"));
  EXPECT_TRUE(ReadFile(dir / "a.txt") == joined);
}

TEST_F(MergePage, AFileErrorDuringTheMergeHidesTheProgressWindowAndWritesNothing) {
  const std::string first = ThreePieces();
  Open(first);
  // The output's folder does not exist: the merge stops at its first write.
  TypeName("missing/a.bin");
  const auto before = ListFolder(dir.path());
  PressStart();
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_TRUE(boxes.boxes[0].text.startsWith(U("文件操作失败："))) << boxes.boxes[0].text.toStdString();
  EXPECT_EQ(boxes.boxes[0].icon, BoxIcon::Exclamation);
  EXPECT_FALSE(W(page().ProgressWindow())->isVisible());
  EXPECT_EQ(ListFolder(dir.path()), before);
  EXPECT_EQ(Log()->topLevelItemCount(), 0);
  ExpectSetShown(first, "3", "missing/a.bin", "2");

  // The user corrects the name; the first piece is opened again by its path.
  TypeName("a.bin");
  PressStart();
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(boxes.boxes[1].text, U("合并成功"));
  EXPECT_TRUE(ReadFile(dir / "a.bin") == joined);
}

TEST_F(MergePage, ProgressIsPaintedAtEveryPieceUnlessItsBoxIsCleared) {
  const std::string first = ThreePieces();
  WriteFile(dir / "a.duv", "a.txt");
  Open(first);
  ProgressWatch watch(page().ProgressWindow());
  bool shownDuringOutcome = false;
  boxes.onBox = [&](const SeenBox&) { shownDuringOutcome = W(page().ProgressWindow())->isVisible(); };
  PressStart();
  EXPECT_EQ(watch.shows, 1);
  EXPECT_TRUE(shownDuringOutcome);
  EXPECT_FALSE(W(page().ProgressWindow())->isVisible());
  ExpectStepsInOrder(watch.seen,
                     {"正在合并 @1/3", "正在合并 a.001 @1/3", "正在合并 a.002 @2/3", "正在合并 a.003 @3/3"});
  const std::size_t painted = watch.seen.size();

  // With the box cleared the window never shows.
  Open(first);
  QTest::mouseClick(Item<QCheckBox>(page(), merge::kShowProgress), Qt::LeftButton);
  ASSERT_FALSE(page().IsChecked(merge::kShowProgress));
  TypeName("b.txt");
  PressStart();
  EXPECT_EQ(watch.shows, 1);
  EXPECT_EQ(watch.seen.size(), painted);
  EXPECT_EQ(boxes.boxes.back().text, U("合并成功"));
  EXPECT_TRUE(ReadFile(dir / "b.txt") == joined);
}

TEST_F(MergePage, EnterPressesStartOnlyWhenItIsEnabled) {
  Item<QLineEdit>(page(), merge::kMergedName)->setFocus();
  QTest::keyClicks(Item<QLineEdit>(page(), merge::kMergedName), "a.bin");
  QTest::keyClick(Item<QLineEdit>(page(), merge::kMergedName), Qt::Key_Return);
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_FALSE(std::filesystem::exists(dir / "a.bin"));

  Open(ThreePieces());
  Item<QLineEdit>(page(), merge::kMergedName)->setFocus();
  QTest::keyClick(Item<QLineEdit>(page(), merge::kMergedName), Qt::Key_Return);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, U("合并成功"));
  EXPECT_TRUE(ReadFile(dir / "a.bin") == joined);

  // Start is disabled again: Enter does nothing, and the window stays.
  QTest::keyClick(Item<QLineEdit>(page(), merge::kMergedName), Qt::Key_Enter);
  EXPECT_EQ(boxes.boxes.size(), 1u);
  EXPECT_TRUE(W(dlg)->isVisible());
}

TEST_F(MergePage, TheWholeProgramSplitThenMergeThenTheLog) {
  // Split on the first tab, as a person does it.
  ClickTab(0);
  ui::CSplitPage& split = dlg.SplitPage();
  const std::string source = dir / "report.doc";
  const std::string original = PatternBytes(5 * 3072 + 100, 11);
  WriteFile(source, original);
  chooser.picks.push_back(QS(source));
  QTest::mouseClick(Item<QPushButton>(split, split::kBrowse), Qt::LeftButton);
  QTest::keyClicks(Item<QLineEdit>(split, split::kPieceSize), "3");
  QTest::mouseClick(Item<QPushButton>(split, split::kStart), Qt::LeftButton);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  ASSERT_EQ(boxes.boxes[0].text, U("分割成功"));

  // Then join on the second, under a new name.
  ClickTab(1);
  ASSERT_TRUE(W(page())->isVisible());
  const std::string folder = dir / "report.doc子文件";
  Open(folder + "/report.doc.001");
  ExpectSetShown(folder + "/report.doc.001", "6", "report.doc", "15");
  TypeName("报告副本.doc");
  PressStart();
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(boxes.boxes[1].text, U("合并成功"));
  const std::string output = folder + "/报告副本.doc";
  EXPECT_TRUE(ReadFile(output) == original);
  EXPECT_TRUE(ReadFile(source) == original);
  ExpectCleared();

  // The log tab shows both, the split first.
  ClickTab(2);
  ASSERT_TRUE(W(dlg.LogPage())->isVisible());
  ASSERT_EQ(Log()->topLevelItemCount(), 2);
  EXPECT_EQ(Log()->topLevelItem(0)->text(1), U("分割") + QS(source) + U("\t生成子文件6个"));
  EXPECT_EQ(Log()->topLevelItem(1)->text(1), U("合并report.doc.001等文件\t生成文件") + QS(output));
  EXPECT_EQ(Log()->topLevelItem(1)->text(1), QS(MergeRecordDescription("report.doc", output)));
}

// With the recovery box ticked, a piece deleted before the merge comes back:
// the page asks first, and Cancel leaves the set as it was.
TEST_F(MergePage, ASetWithOnePieceDeletedComesBackWholeFromItsRecoveryFile) {
  ClickTab(0);
  ui::CSplitPage& split = dlg.SplitPage();
  const std::string source = dir / "report.doc";
  const std::string original = PatternBytes(5 * 3072 + 100, 12);
  WriteFile(source, original);
  chooser.picks.push_back(QS(source));
  QTest::mouseClick(Item<QPushButton>(split, split::kBrowse), Qt::LeftButton);
  QTest::keyClicks(Item<QLineEdit>(split, split::kPieceSize), "3");
  QCheckBox* recovery = Item<QCheckBox>(split, split::kCreateRecovery);
  QTest::mouseClick(recovery, Qt::LeftButton, {}, QPoint(6, recovery->height() / 2));
  ASSERT_TRUE(split.IsChecked(split::kCreateRecovery));
  QTest::mouseClick(Item<QPushButton>(split, split::kStart), Qt::LeftButton);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  ASSERT_EQ(boxes.boxes[0].text, U("分割成功"));
  const std::string folder = dir / "report.doc子文件";
  ASSERT_TRUE(std::filesystem::exists(folder + "/report.doc.vol0+1.par2"));
  const std::string third = ReadFile(folder + "/report.doc.003");
  std::filesystem::remove(folder + "/report.doc.003");
  const auto before = ListFolder(folder);

  ClickTab(1);
  Open(folder + "/report.doc.001");
  // Cancel: nothing is rebuilt and nothing joined.
  boxes.answers = {BoxAnswer::Cancel};
  PressStart();
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(boxes.boxes[1].text, U("子文件 report.doc.003 丢失或损坏，可以用恢复文件修复。要先修复再合并吗？"));
  EXPECT_EQ(boxes.boxes[1].icon, BoxIcon::Question);
  EXPECT_EQ(boxes.boxes[1].buttons, BoxButtons::OkCancel);
  EXPECT_EQ(ListFolder(folder), before);

  // OK: the piece is rebuilt byte for byte, told, and the set joined.
  PressStart();
  ASSERT_EQ(boxes.boxes.size(), 5u);
  EXPECT_EQ(boxes.boxes[3].text, U("已用恢复文件修复子文件 report.doc.003，这组子文件已完整。"));
  EXPECT_EQ(boxes.boxes[4].text, U("合并成功"));
  EXPECT_TRUE(ReadFile(folder + "/report.doc.003") == third);
  EXPECT_TRUE(ReadFile(folder + "/report.doc") == original);
  ExpectCleared();
}

}  // namespace
}  // namespace fendrill::test
