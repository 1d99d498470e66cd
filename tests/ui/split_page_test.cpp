// The split page in the real main window: choosing a file, the expected
// number of pieces, a split from start to log record, refusals, the
// progress window and the keyboard.
#include <gtest/gtest.h>

#include <QEvent>
#include <QRegularExpression>
#include <QTest>
#include <QTreeWidget>
#include <cstdlib>
#include <unistd.h>

#include "layouts.h"
#include "split.h"
#include "test_support.h"
#include "ui_test_support.h"

namespace fendrill::test {
namespace {

using namespace layouts;
using ui::BoxIcon;

// Runs the split page inside the real main window, with scripted file choices and recorded message
// boxes, against files in a temporary folder. A typical test writes a source, chooses it, types a
// piece size and unit, presses start, then checks the boxes, the page's fields, the folder of
// pieces and the log page. The order matters: the expected count is worked out when the size or
// unit changes, not when a file is chosen. Success clears the fields and the source; a refusal or
// a file error leaves the fields as they were, so that the user can try again.
class SplitPage : public ::testing::Test {
 protected:
  void SetUp() override {
    dlg.CreateTopLevel();
    W(dlg)->show();
  }
  ui::CSplitPage& page() { return dlg.SplitPage(); }
  QString Field(int id) { return Text(page(), id); }
  std::string Source(const std::string& name, std::uint64_t size) {
    const std::string path = dir / name;
    WriteFile(path, PatternBytes(size));
    return path;
  }
  // The pick is queued before the click because the click asks the chooser at once. With nothing
  // queued, the same click counts as a cancel.
  void Choose(const std::string& path) {
    chooser.picks.push_back(QS(path));
    QTest::mouseClick(Item<QPushButton>(page(), split::kBrowse), Qt::LeftButton);
  }
  // The unit is set first and the field is cleared, so the digits replace the old size. They
  // arrive key by key, and the count that stays is the one worked out after the last digit.
  void TypeSize(const char* digits, int unit) {
    Item<QComboBox>(page(), split::kUnit)->setCurrentIndex(unit);
    Item<QLineEdit>(page(), split::kPieceSize)->clear();
    QTest::keyClicks(Item<QLineEdit>(page(), split::kPieceSize), digits);
  }
  // Tests read the outcome right after this call without waiting, so the click must not return
  // before the split has ended and its box has been answered.
  void PressStart() { QTest::mouseClick(Item<QPushButton>(page(), split::kStart), Qt::LeftButton); }
  QTreeWidget* Log() { return LogList(dlg); }

  // Members are destroyed in reverse order: the window goes first, while the chooser, the boxes
  // and the folder it works with still exist.
  TempDir dir;
  BoxAnswers boxes;
  ScriptedChooser chooser;
  ui::CMainDlg dlg;
};

TEST_F(SplitPage, ChoosingAFileShowsItsPathAndSizeInKB) {
  EXPECT_FALSE(Item<QPushButton>(page(), split::kStart)->isEnabled());
  const std::string path = Source("five.bin", 5000);
  Choose(path);
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(chooser.filters, std::vector<QString>{QString()});
  EXPECT_EQ(Field(split::kPath), QS(path));
  // Whole kilobytes, rounded down: 5000 / 1024 is 4.88 and shows as 4.
  EXPECT_EQ(Field(split::kSourceSize), "4");
  EXPECT_TRUE(Item<QPushButton>(page(), split::kStart)->isEnabled());
  EXPECT_EQ(W(page())->focusWidget(), Item<QLineEdit>(page(), split::kPieceSize));
  EXPECT_TRUE(page().HasSource());

  // Cancelling the chooser changes nothing.
  QTest::mouseClick(Item<QPushButton>(page(), split::kBrowse), Qt::LeftButton);
  EXPECT_EQ(Field(split::kPath), QS(path));
  EXPECT_TRUE(page().HasSource());
}

// The count is source / piece size, rounded down, plus one. 102400 bytes at 30 KB is 3 + 1 = 4; at
// 25 KB it is 4 + 1 = 5, the fifth piece being empty. 4096 MB is 2^32 bytes, which would wrap to 0
// in 32 bits, yet has to give 1. An empty or zero size, and 3000000000, give 0.
TEST_F(SplitPage, ExpectedPieceCount) {
  Choose(Source("hundred.bin", 102400));
  ASSERT_EQ(Field(split::kSourceSize), "100");
  // Worked out on the source's bytes: one piece per whole piece size and the
  // short or empty last one, whatever the unit.
  struct Row {
    const char* size;
    int unit;
    const char* before;  // 1031 before the row's size is typed
    const char* shown;
  } rows[] = {
      {"30", kUnitKB, "", "4"},          {"25", kUnitKB, "", "5"},       {"1", kUnitMB, "", "1"},
      {"100", kUnitKB, "", "2"},         {"101", kUnitKB, "", "1"},      {"2047", kUnitByte, "", "51"},
      {"512", kUnitByte, "7", "201"},    {"1", kUnitByte, "", "102401"}, {"4096", kUnitMB, "", "1"},
      {"2147483647", kUnitKB, "", "1"},  {"", kUnitKB, "7", "0"},        // a cleared field
      {"0", kUnitMB, "7", "0"},          {"3000000000", kUnitKB, "7", "0"},
  };
  for (const Row& r : rows) {
    // Each row's starting text differs from its result, so a field that was not rewritten fails
    // the row.
    page().SetItemText(split::kExpectedCount, r.before);
    Item<QComboBox>(page(), split::kUnit)->setCurrentIndex(r.unit);
    Item<QLineEdit>(page(), split::kPieceSize)->setText(r.size);
    EXPECT_EQ(Field(split::kExpectedCount), r.shown) << r.size << " unit " << r.unit;
  }
  // A change of unit alone works it out again.
  Item<QLineEdit>(page(), split::kPieceSize)->setText("30");
  Item<QComboBox>(page(), split::kUnit)->setCurrentIndex(kUnitMB);
  EXPECT_EQ(Field(split::kExpectedCount), "1");
  Item<QComboBox>(page(), split::kUnit)->setCurrentIndex(kUnitByte);
  EXPECT_EQ(Field(split::kExpectedCount), "3414");
}

// What the page expects is what the split then writes, in every unit.
struct ExpectationCase {
  const char* name;
  std::uint64_t sourceBytes;
  const char* size;
  int unit;
  const char* shown;
};

// SplitPage is already a gtest Test, so only the parameter interface is added; TestWithParam would
// bring in a second Test base.
class SplitExpectation : public SplitPage, public ::testing::WithParamInterface<ExpectationCase> {};

TEST_P(SplitExpectation, IsTheNumberOfPiecesWritten) {
  const ExpectationCase& c = GetParam();
  Choose(Source("s.bin", c.sourceBytes));
  TypeSize(c.size, c.unit);
  EXPECT_EQ(Field(split::kExpectedCount), c.shown);
  // Read before start, because a successful split sets the field back to 0.
  const std::string shown = Field(split::kExpectedCount).toStdString();
  PressStart();
  ASSERT_EQ(boxes.boxes.size(), 1u);
  ASSERT_EQ(boxes.boxes[0].text, U("分割成功"));
  std::size_t pieces = 0;
  for (const std::string& name : ListFolder(dir / "s.bin子文件")) {
    // A piece has only digits after its last dot, as in s.bin.001. The sha256 and duv files have
    // letters there and are not counted.
    const std::string ext = name.substr(name.rfind('.') + 1);
    pieces += ext.find_first_not_of("0123456789") == std::string::npos;
  }
  EXPECT_EQ(std::to_string(pieces), shown);
}

INSTANTIATE_TEST_SUITE_P(
    Units, SplitExpectation,
    ::testing::Values(ExpectationCase{"bytes_not_whole_kilobytes", 102400, "2047", kUnitByte, "51"},
                      ExpectationCase{"bytes_under_a_kilobyte", 102400, "512", kUnitByte, "201"},
                      ExpectationCase{"kilobytes_with_a_short_last_piece", 102400, "30", kUnitKB, "4"},
                      ExpectationCase{"kilobytes_dividing_the_source", 102400, "25", kUnitKB, "5"},
                      ExpectationCase{"megabytes", 3 * 1024 * 1024 + 5, "1", kUnitMB, "4"}),
    CaseName());

// With no source the count is 0, and choosing one leaves that 0 in place until the size or unit
// changes; 25 KB then gives 4 + 1 = 5.
TEST_F(SplitPage, ChoosingAFileDoesNotRefreshTheExpectation) {
  TypeSize("30", kUnitKB);
  EXPECT_EQ(Field(split::kExpectedCount), "0");
  Choose(Source("hundred.bin", 102400));
  EXPECT_EQ(Field(split::kExpectedCount), "0");
  TypeSize("25", kUnitKB);
  EXPECT_EQ(Field(split::kExpectedCount), "5");
}

TEST_F(SplitPage, TheWholeRoad) {
  const std::string path = Source("report.doc", 5 * 3072 + 100);
  const std::string cwd = std::filesystem::current_path().string();
  Choose(path);
  TypeSize("3", kUnitKB);
  // Five whole 3 KB pieces and a short one.
  EXPECT_EQ(Field(split::kExpectedCount), "6");
  QTest::mouseClick(Item<QCheckBox>(page(), split::kCreateBatch), Qt::LeftButton);
  PressStart();

  // The outcome, said once, owned by the page.
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, QString::fromUtf8("分割成功"));
  EXPECT_EQ(boxes.boxes[0].icon, BoxIcon::Information);
  EXPECT_EQ(boxes.boxes[0].caption, "Fendrill");
  EXPECT_EQ(boxes.boxes[0].owner, &page());

  // The pieces rejoin to the source.
  const std::string folder = dir / "report.doc子文件";
  EXPECT_EQ(ListFolder(folder),
            (std::vector<std::string>{"report.doc.001", "report.doc.002", "report.doc.003", "report.doc.004",
                                      "report.doc.005", "report.doc.006", "report.doc.bat", "report.doc.duv",
                                      "report.doc.sha256"}));
  std::string joined;
  for (int i = 1; i <= 6; ++i) joined += ReadFile(folder + "/report.doc.00" + std::to_string(i));
  EXPECT_EQ(joined, ReadFile(path));
  EXPECT_EQ(ReadFile(folder + "/report.doc.duv"), "report.doc");

  // The fields are cleared and start waits for the next file.
  EXPECT_EQ(Field(split::kPath), "");
  EXPECT_EQ(Field(split::kSourceSize), "0");
  EXPECT_EQ(Field(split::kPieceSize), "0");
  EXPECT_EQ(Field(split::kExpectedCount), "0");
  EXPECT_FALSE(Item<QPushButton>(page(), split::kStart)->isEnabled());
  EXPECT_FALSE(page().HasSource());
  EXPECT_FALSE(W(page().ProgressWindow())->isVisible());

  // One record, on the log page.
  ASSERT_EQ(Log()->topLevelItemCount(), 1);
  EXPECT_TRUE(QRegularExpression(QString::fromUtf8("^\\d{4}年\\d{2}月\\d{2}日\\d{2}:\\d{2}:\\d{2}$"))
                  .match(Log()->topLevelItem(0)->text(0))
                  .hasMatch())
      << Log()->topLevelItem(0)->text(0).toStdString();
  EXPECT_EQ(Log()->topLevelItem(0)->text(1), QString::fromUtf8("分割") + QS(path) + QString::fromUtf8("\t生成子文件6个"));
  // The process's current directory stays where it was.
  EXPECT_EQ(std::filesystem::current_path().string(), cwd);
}

TEST_F(SplitPage, TheSamePieceSetAsTheTerminalFrontEnd) {
  const std::string path = Source("movie.bin", 3 * 1024 * 1024 + 5);
  Choose(path);
  TypeSize("1", kUnitMB);
  QTest::mouseClick(Item<QCheckBox>(page(), split::kCreateBatch), Qt::LeftButton);
  PressStart();
  ASSERT_EQ(Log()->topLevelItemCount(), 1);

  TempDir other;
  // The copy keeps the source's name, because the folder, the pieces and the name file are all
  // built from it; a folder of its own keeps the two results apart.
  const std::string copy = other / "movie.bin";
  WriteFile(copy, ReadFile(path));
  const std::string cmd =
      std::string("'") + FENDRILL_CLI_PATH + "' split --batch --quiet '" + copy + "' 1MB >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string a = dir / "movie.bin子文件", b = other / "movie.bin子文件";
  // The names must agree first: the loop below walks one folder only and would miss an extra file
  // in the other.
  ASSERT_EQ(ListFolder(a), ListFolder(b));
  EXPECT_EQ(ListFolder(a).size(), 7u);  // four pieces, the name file, the self-merge file, the checksums
  for (const std::string& name : ListFolder(a)) {
    std::string mine = ReadFile(a + "/" + name), theirs = ReadFile(b + "/" + name);
    if (name.ends_with(".bat") || name.ends_with(".duv")) {
      EXPECT_EQ(mine, theirs) << name;
    } else {
      // Pieces can be 1 MB of binary data, so the comparison is reduced to a bool and a failure
      // prints the name and not the bytes.
      EXPECT_TRUE(mine == theirs) << name;
    }
  }
}

struct RefusalCase {
  const char* name;
  const char* size;
  int unit;
  const char* text;
};

class SplitRefused : public SplitPage, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(SplitRefused, KeepsTheFieldsAndLogsNothing) {
  const std::string path = Source("small.bin", 5000);
  Choose(path);
  TypeSize(GetParam().size, GetParam().unit);
  // Taken after typing, since the refusal must leave the count as it was, even an impossible one
  // such as 1251 for 4-byte pieces.
  const QString expected = Field(split::kExpectedCount);
  PressStart();
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, QString::fromUtf8(GetParam().text));
  EXPECT_EQ(boxes.boxes[0].icon, BoxIcon::Exclamation);
  EXPECT_EQ(boxes.boxes[0].caption, QS(ui::ApplicationTitle()));
  EXPECT_EQ(boxes.boxes[0].owner, &page());
  EXPECT_EQ(Field(split::kPath), QS(path));
  EXPECT_EQ(Field(split::kSourceSize), "4");
  EXPECT_EQ(Field(split::kPieceSize), GetParam().size);
  EXPECT_EQ(Field(split::kExpectedCount), expected);
  EXPECT_TRUE(Item<QPushButton>(page(), split::kStart)->isEnabled());
  EXPECT_TRUE(page().HasSource());
  EXPECT_EQ(Log()->topLevelItemCount(), 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "small.bin子文件"));

  // The user corrects the size and tries again.
  TypeSize("1", kUnitKB);
  // 5000 bytes at 1 KB make four whole pieces and one of 904 bytes, within the limits, so the kept
  // source can be split without choosing it again.
  PressStart();
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(boxes.boxes[1].text, QString::fromUtf8("分割成功"));
  EXPECT_EQ(Log()->topLevelItemCount(), 1);
}

// The source has 5000 bytes. 100 KB is 102400 and exceeds it; 4-byte pieces would be 1250 + 1 =
// 1251, past the 999 allowed. An empty size is refused with the same message as zero.
INSTANTIATE_TEST_SUITE_P(
    Checks, SplitRefused,
    ::testing::Values(RefusalCase{"zero", "0", kUnitKB, "子文件大小不能为0"},
                      RefusalCase{"empty", "", kUnitMB, "子文件大小不能为0"},
                      RefusalCase{"larger_than_source", "100", kUnitKB, "子文件比原文件大，将不做切割"},
                      RefusalCase{"too_many_pieces", "4", kUnitByte, "子文件太小，子文件总数应少于1000"}),
    CaseName());

// 10240 bytes at 2048 make five whole pieces and an empty sixth, while the range is 5. The
// position starts at 1, so finishing the first piece changes nothing on the bar and that piece has
// one step, where pieces two to five have two.
TEST_F(SplitPage, ProgressForASourceFiveTimesThePieceSize) {
  Choose(Source("five.bin", 5 * 2048));
  TypeSize("2", kUnitKB);
  ProgressWatch watch(page().ProgressWindow());
  bool shownDuringOutcome = false;
  // The callback looks while the outcome box is up: the window must still be visible then and hide
  // only after it.
  boxes.onBox = [&](const SeenBox&) { shownDuringOutcome = W(page().ProgressWindow())->isVisible(); };
  PressStart();
  EXPECT_EQ(watch.shows, 1);
  EXPECT_TRUE(shownDuringOutcome);
  EXPECT_FALSE(W(page().ProgressWindow())->isVisible());
  // The label names the piece being written; the bar counts those done.
  const std::vector<std::string> expected = {
      "正在分割... @1/5",
      "正在分割生成 five.bin.001 @1/5",
      "正在分割生成 five.bin.002 @1/5",
      "正在分割生成 five.bin.002 @2/5",
      "正在分割生成 five.bin.003 @2/5",
      "正在分割生成 five.bin.003 @3/5",
      "正在分割生成 five.bin.004 @3/5",
      "正在分割生成 five.bin.004 @4/5",
      "正在分割生成 five.bin.005 @4/5",
      "正在分割生成 five.bin.005 @5/5",
      "正在分割生成 five.bin.006 @5/5",  // position 6: the bar stays full
  };
  // The window paints whole steps, in order, as often as it can keep up
  // with the worker; never anything from before the split began, and the
  // last step before the outcome.
  ExpectStepsInOrder(watch.seen, expected);
}

TEST_F(SplitPage, NoProgressWindowWhenItsBoxIsCleared) {
  Choose(Source("five.bin", 5 * 2048));
  TypeSize("2", kUnitKB);
  // The box starts ticked, so one click clears it.
  QTest::mouseClick(Item<QCheckBox>(page(), split::kShowProgress), Qt::LeftButton);
  ASSERT_FALSE(page().IsChecked(split::kShowProgress));
  ProgressWatch watch(page().ProgressWindow());
  PressStart();
  EXPECT_EQ(watch.shows, 0);
  EXPECT_TRUE(watch.seen.empty());
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, QString::fromUtf8("分割成功"));
  // Without the self-merge box ticked there is no self-merge file.
  EXPECT_FALSE(std::filesystem::exists(dir / "five.bin子文件/five.bin.bat"));
}

TEST_F(SplitPage, EnterPressesStartOnlyWhenItIsEnabled) {
  Item<QLineEdit>(page(), split::kPieceSize)->setFocus();
  // No source is chosen yet and start is disabled, so Enter must do nothing, not even report an
  // error.
  QTest::keyClick(Item<QLineEdit>(page(), split::kPieceSize), Qt::Key_Return);
  EXPECT_TRUE(boxes.boxes.empty());

  Choose(Source("keys.bin", 4096));
  // The unit is left as the page starts with it. The success below needs kilobytes: 1 byte would
  // make 4097 pieces and 1 MB is larger than the 4096-byte source.
  QTest::keyClicks(Item<QLineEdit>(page(), split::kPieceSize), "1");
  QTest::keyClick(Item<QLineEdit>(page(), split::kPieceSize), Qt::Key_Return);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, QString::fromUtf8("分割成功"));
  EXPECT_EQ(Log()->topLevelItemCount(), 1);

  // Start is disabled again: Enter does nothing, and the window stays.
  QTest::keyClick(Item<QLineEdit>(page(), split::kPieceSize), Qt::Key_Enter);
  EXPECT_EQ(boxes.boxes.size(), 1u);
  EXPECT_TRUE(W(dlg)->isVisible());
}

TEST_F(SplitPage, AFileThatCannotBeOpened) {
  const std::string good = Source("good.bin", 8192);
  Choose(good);
  TypeSize("2", kUnitKB);
  // A folder cannot be split.
  Choose(dir / "");
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, QString::fromUtf8("无法打开文件!"));
  EXPECT_EQ(boxes.boxes[0].icon, BoxIcon::None);
  EXPECT_EQ(boxes.boxes[0].caption, QS(ui::ApplicationTitle()));
  EXPECT_EQ(boxes.boxes[0].owner, &page());
  // The fields and start stay as they were; the earlier file is let go.
  EXPECT_EQ(Field(split::kPath), QS(good));
  EXPECT_EQ(Field(split::kSourceSize), "8");
  EXPECT_TRUE(Item<QPushButton>(page(), split::kStart)->isEnabled());
  // The page can be without a source while start is still enabled, so start itself has to cope
  // with that.
  EXPECT_FALSE(page().HasSource());

  // Start now meets the file layer's error: shown, nothing written.
  PressStart();
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_TRUE(boxes.boxes[1].text.startsWith(QString::fromUtf8("文件操作失败：")));
  EXPECT_EQ(boxes.boxes[1].icon, BoxIcon::Exclamation);
  EXPECT_EQ(Log()->topLevelItemCount(), 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "good.bin子文件"));
  EXPECT_FALSE(W(page().ProgressWindow())->isVisible());
  EXPECT_EQ(Field(split::kPath), QS(good));
}

TEST_F(SplitPage, AFileErrorMidwayLeavesNoPiecesAndNoProgressWindow) {
  const std::string path = Source("blocked.bin", 8192);
  // The pieces folder's name is taken by a plain file: no piece can be made.
  WriteFile(dir / "blocked.bin子文件", "in the way");
  Choose(path);
  // Four whole 2 KB pieces and an empty one are within the limits, so the size checks pass and the
  // failure comes from the file work.
  TypeSize("2", kUnitKB);
  PressStart();
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_TRUE(boxes.boxes[0].text.startsWith(QString::fromUtf8("文件操作失败：")));
  EXPECT_FALSE(W(page().ProgressWindow())->isVisible());
  // The file in the way is the user's and must survive the failed split unchanged.
  EXPECT_EQ(ReadFile(dir / "blocked.bin子文件"), "in the way");
  EXPECT_EQ(Log()->topLevelItemCount(), 0);
  EXPECT_EQ(Field(split::kPath), QS(path));
  EXPECT_TRUE(Item<QPushButton>(page(), split::kStart)->isEnabled());
}

}  // namespace
}  // namespace fendrill::test
