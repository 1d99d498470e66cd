// The window layer's boxes, its chooser hook and the handlers' edge.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "box_prompter.h"
#include "engine_texts.h"
#include "about_page.h"
#include "handler.h"
#include "ui_test_support.h"

namespace fendrill::test {
namespace {

using ui::BoxAnswer;
using ui::BoxButtons;
using ui::BoxIcon;

// The expected title comes from the running test binary, so renaming the binary breaks nothing.
// The second check keeps two empty strings from counting as a match.
TEST(MessageBoxes, TheApplicationsTitleIsTheProgramFilesBaseName) {
  EXPECT_EQ(QS(ui::ApplicationTitle()), QFileInfo(QCoreApplication::applicationFilePath()).fileName());
  EXPECT_FALSE(QS(ui::ApplicationTitle()).isEmpty());
}

// The real box: its icon, caption and buttons, answered by a click.
struct RealBoxCase {
  const char* name;
  BoxIcon icon;
  BoxButtons buttons;
  const char* press;  // text of the button to click
  // What the BoxIcon must turn into on the Qt side, for example Exclamation into Warning.
  QMessageBox::Icon qtIcon;
  // The whole set of buttons, in no particular order: the test sorts both sides before it compares
  // them.
  QStringList buttonTexts;
  BoxAnswer answer;
};

class RealMessageBox : public ::testing::TestWithParam<RealBoxCase> {};

// ShowMessageBox returns only once the box is answered, so the click is queued on a zero timer
// before the call and runs in the box's own event loop. What the timer finds is copied into
// locals, because the box is looked at only there and the expectations run after the call.
TEST_P(RealMessageBox, ShowsAndAnswers) {
  const RealBoxCase& c = GetParam();
  ui::CAboutPage owner;
  W(owner)->show();
  QString caption;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QStringList buttons;
  QString text;
  QTimer::singleShot(0, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(w);
      // The owner page is a top-level widget too, and a hidden box may still exist, so only a
      // visible message box is examined.
      if (!box || !box->isVisible()) continue;
      caption = box->windowTitle();
      icon = box->icon();
      text = box->text();
      QAbstractButton* press = nullptr;
      // The loop goes on after the button to press is found, since the text of each button is
      // compared below.
      for (QAbstractButton* b : box->buttons()) {
        buttons << b->text();
        if (b->text() == QString::fromUtf8(c.press)) press = b;
      }
      // If no button has the wanted text, the box is closed anyway. The expectations below then
      // report the mismatch, where an open box would hold the test up for good.
      if (press) press->click();
      else box->done(0);
    }
  });
  // The caption passed is empty, and the box is expected to show the application's title in its
  // place.
  const BoxAnswer answer = ui::ShowMessageBox(&owner, "内容", "", c.icon, c.buttons);
  EXPECT_EQ(caption, QS(ui::ApplicationTitle()));
  EXPECT_EQ(text, QString::fromUtf8("内容"));
  EXPECT_EQ(icon, c.qtIcon);
  // The platform's style decides the order of dialog buttons, so only the set of texts is
  // compared.
  buttons.sort();
  QStringList want = c.buttonTexts;
  want.sort();
  EXPECT_EQ(buttons, want);
  EXPECT_EQ(answer, c.answer);
}

// There is one case for each icon, and a second for Question. The two ask cases differ only in the
// button pressed, so the answer has to come from the click and not from the kind of box.
INSTANTIATE_TEST_SUITE_P(
    Boxes, RealMessageBox,
    ::testing::Values(
        RealBoxCase{"notify", BoxIcon::Exclamation, BoxButtons::Ok, "确定", QMessageBox::Warning,
                    {QString::fromUtf8("确定")}, BoxAnswer::Ok},
        RealBoxCase{"inform", BoxIcon::Information, BoxButtons::Ok, "确定", QMessageBox::Information,
                    {QString::fromUtf8("确定")}, BoxAnswer::Ok},
        RealBoxCase{"plain", BoxIcon::None, BoxButtons::Ok, "确定", QMessageBox::NoIcon,
                    {QString::fromUtf8("确定")}, BoxAnswer::Ok},
        RealBoxCase{"ask_ok", BoxIcon::Question, BoxButtons::OkCancel, "确定", QMessageBox::Question,
                    {QString::fromUtf8("确定"), QString::fromUtf8("取消")}, BoxAnswer::Ok},
        RealBoxCase{"ask_cancel", BoxIcon::Question, BoxButtons::OkCancel, "取消", QMessageBox::Question,
                    {QString::fromUtf8("确定"), QString::fromUtf8("取消")}, BoxAnswer::Cancel}),
    CaseName());

// Here the boxes are recorded and answered by a script, which lets the test see the owner, icon,
// buttons and caption that the prompter chooses for each kind of question.
TEST(MessageBoxes, PrompterIconsCaptionsAndOwners) {
  ui::CMainDlg dlg;
  dlg.CreateTopLevel();
  ui::CLayoutDialog& page = dlg.SplitPage();
  ui::CBoxPrompter prompter(page);
  BoxAnswers boxes;
  // One answer for each box, in the order they are raised. Notify and Inform use up the first two,
  // so Cancel reaches the first AskOkCancel, which gives false, and the last Ok reaches the
  // second, which gives true.
  boxes.answers = {BoxAnswer::Ok, BoxAnswer::Ok, BoxAnswer::Cancel, BoxAnswer::Ok};
  prompter.Notify("子文件大小不能为0");
  prompter.Inform("分割成功", "Fendrill");
  const bool first = prompter.AskOkCancel("要替换吗?", "合并");
  const bool second = prompter.AskOkCancel("要替换吗?", "合并");
  EXPECT_FALSE(first);
  EXPECT_TRUE(second);
  // This must be an ASSERT: with fewer boxes recorded, the indexing below would run past the end.
  ASSERT_EQ(boxes.boxes.size(), 4u);
  const auto& n = boxes.boxes[0];
  EXPECT_EQ(n.owner, &page);  // the page waits on it, the tab strip does not
  EXPECT_EQ(n.icon, BoxIcon::Exclamation);
  EXPECT_EQ(n.buttons, BoxButtons::Ok);
  // Notify takes no caption, so the title stands in for it; Inform and AskOkCancel pass on the
  // caption they were given.
  EXPECT_EQ(n.caption, QS(ui::ApplicationTitle()));
  EXPECT_EQ(n.text, QString::fromUtf8("子文件大小不能为0"));
  const auto& i = boxes.boxes[1];
  EXPECT_EQ(i.owner, &page);
  EXPECT_EQ(i.icon, BoxIcon::Information);
  EXPECT_EQ(i.caption, "Fendrill");
  const auto& q = boxes.boxes[2];
  EXPECT_EQ(q.owner, &page);
  EXPECT_EQ(q.icon, BoxIcon::Question);
  EXPECT_EQ(q.buttons, BoxButtons::OkCancel);
  EXPECT_EQ(q.caption, QString::fromUtf8("合并"));
}

// RunHandler is the edge where a FileError stops: it becomes one box on the handler's owner and
// does not reach the caller. If it did escape, the test would end at the call.
TEST(Handlers, TheFileLayersErrorIsShownAndGoesNoFurther) {
  ui::CAboutPage owner;
  BoxAnswers boxes;
  bool after = false;
  ui::RunHandler(&owner, [&] {
    throw FileError("/data/report.doc.001", FileFault::NoSpace, ENOSPC, "磁盘空间不足");
    after = true;
  });
  EXPECT_FALSE(after);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].owner, &owner);
  EXPECT_EQ(boxes.boxes[0].icon, BoxIcon::Exclamation);
  EXPECT_EQ(boxes.boxes[0].caption, QS(ui::ApplicationTitle()));
  // The text is put together from the error's path and its own reason, on two lines.
  EXPECT_EQ(boxes.boxes[0].text, QString::fromUtf8("文件操作失败：/data/report.doc.001\n原因：磁盘空间不足"));

  // Other handlers run through untouched.
  int runs = 0;
  // The second handler throws nothing, so it must run once and leave the count of boxes at one.
  ui::RunHandler(&owner, [&] { ++runs; });
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(boxes.boxes.size(), 1u);
}

TEST(FileChooser, TestsPutTheirOwnInPlace) {
  // Kept for comparison at the end: the scripted chooser replaces this one for as long as it
  // lives, and its destruction must put the same object back.
  ui::CFileChooser* platform = &ui::CurrentFileChooser();
  {
    ScriptedChooser chooser;
    // Picks are handed out in order. The null string plays a cancelled dialog, which
    // ChooseOpenFile reports as nullopt and not as an empty path.
    chooser.picks = {QString("/a/b.txt"), QString()};
    EXPECT_EQ(&ui::CurrentFileChooser(), &chooser);
    EXPECT_EQ(ui::ChooseOpenFile(nullptr, "t"), std::optional<std::string>("/a/b.txt"));
    EXPECT_EQ(ui::ChooseOpenFile(nullptr, "t", "x (*.001)"), std::nullopt);
    // One filter is recorded per call, and a call without a filter records an empty string.
    EXPECT_EQ(chooser.filters, (std::vector<QString>{QString(), "x (*.001)"}));
  }
  EXPECT_EQ(&ui::CurrentFileChooser(), platform);
}

}  // namespace
}  // namespace fendrill::test
