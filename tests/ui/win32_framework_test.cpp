// The window layer on Win32: dialogs made from the layouts as dialog
// templates, read and driven through their real controls with the system's
// own messages (WM_GETTEXT, BM_CLICK, TCM_GETITEMCOUNT, ...), as another
// program or a screen reader would.
#include "win32_peer.h"

#include <oleacc.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app.h"
#include "caption_window.h"
#include "dialog_units.h"
#include "file_chooser.h"
#include "layouts.h"
#include "message_box.h"
#include "ui_texts.h"
#include "worker_thread.h"

namespace fendrill::test {
namespace {

using namespace std::chrono_literals;
using ui::layout::Kind;

// Runs the window thread's messages until `done` holds or `ms` have passed.
bool PumpUntil(const std::function<bool()>& done, int ms = 5000) {
  // The condition is tested before the clock, so one that already holds returns true without
  // dispatching anything. The deadline is looked at once a round, after the queue has been
  // emptied, so a slow handler can stretch the wait beyond ms.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ui::DispatchLoopMessage(msg);
    // A short rest between rounds keeps the wait from taking a whole processor while timers and
    // other threads get on with their work.
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// The condition never holds, so this dispatches for the full time and the false result means
// nothing. Used where a test must show that something does not happen.
void Pump(int ms) {
  PumpUntil([] { return false; }, ms);
}

std::string ClassOf(HWND hwnd) {
  wchar_t name[64] = {};
  GetClassNameW(hwnd, name, static_cast<int>(std::size(name)));
  return ui::Utf8(name);
}

// Takes at most 1023 characters and the terminator; longer text is cut. AnswerNextBox calls this
// from another thread, where SendMessageW waits until the window's own thread handles the message.
std::string Text(HWND hwnd) {
  wchar_t text[1024] = {};
  SendMessageW(hwnd, WM_GETTEXT, std::size(text), reinterpret_cast<LPARAM>(text));
  return ui::Utf8(text);
}

LONG_PTR Style(HWND hwnd) { return GetWindowLongPtrW(hwnd, GWL_STYLE); }
LONG_PTR ExStyle(HWND hwnd) { return GetWindowLongPtrW(hwnd, GWL_EXSTYLE); }

// A key as the keyboard sends it, to the window that has the focus.
void PressKey(HWND target, WPARAM key) {
  // Posted, not sent, so that the key passes through ui::DispatchLoopMessage in Pump; a sent
  // message would go straight to the control's window procedure and skip what the loop does with
  // Enter and Escape. The 1 is the repeat count, and the two top bits of the key-up value say that
  // the key was down and is being released.
  PostMessageW(target, WM_KEYDOWN, key, 1);
  PostMessageW(target, WM_KEYUP, key, 0xC0000001);
  Pump(30);
}

namespace probe {
constexpr int kButton = 10, kEdit = 11, kBareEdit = 12, kList = 13, kCheck = 14, kTabs = 15, kLabel = 16;
constexpr int kDefault = 17, kBar = 18, kRows = 19;
constexpr std::string_view kItems[] = {"一", "二", "三"};
// The two edits differ in their border and the two push buttons in kDefaultButton, so the style
// test can hold each pair against the other. The order here is also the order in which the
// template lists them.
constexpr ui::layout::Control kControls[] = {
    {.id = kButton, .kind = Kind::PushButton, .x = 4, .y = 4, .width = 40, .height = 14, .text = "按钮"},
    {.id = kEdit, .kind = Kind::Edit, .x = 50, .y = 4, .width = 60, .height = 14, .styles = ui::layout::kBorder},
    {.id = kBareEdit, .kind = Kind::Edit, .x = 50, .y = 22, .width = 60, .height = 14},
    {.id = kList, .kind = Kind::DropDownList, .x = 4, .y = 22, .width = 40, .height = 50, .items = kItems},
    {.id = kCheck, .kind = Kind::CheckBox, .x = 4, .y = 40, .width = 60, .height = 10, .text = "选项"},
    {.id = kTabs, .kind = Kind::TabStrip, .x = 4, .y = 54, .width = 100, .height = 14},
    {.id = kLabel, .kind = Kind::Label, .x = 4, .y = 70, .width = 100, .height = 9, .text = "标签"},
    {.id = kDefault,
     .kind = Kind::PushButton,
     .x = 112,
     .y = 4,
     .width = 40,
     .height = 14,
     .text = "开始",
     .styles = ui::layout::kDefaultButton},
    {.id = kBar, .kind = Kind::ProgressBar, .x = 4, .y = 82, .width = 100, .height = 6},
    {.id = kRows,
     .kind = Kind::ListView,
     .x = 112,
     .y = 22,
     .width = 44,
     .height = 60,
     .styles = ui::layout::kReportView | ui::layout::kStaticEdge},
};
constexpr ui::layout::Layout kLayout{.width = 160, .height = 92, .controls = kControls};
}  // namespace probe

// What reached the dialog's handlers: 'c' for OnCommand, 'n' for OnChange.
class CProbeDialog : public ui::CLayoutDialog {
 public:
  CProbeDialog() : CLayoutDialog(probe::kLayout) {}
  // Both handlers write to this one list, so a test can compare the order between commands and
  // changes as well as their number.
  std::vector<std::pair<char, int>> events;
  std::vector<int> ticks;
  std::vector<std::string> dropped;
  std::function<void()> onFirstTick;
  bool takeDrops = true;

 protected:
  bool OnInitDialog() override {
    // What the dialog sets up for itself is no message to its handlers.
    SetItemText(probe::kEdit, "初始");
    // Position 1 is the second item, "二". The starting values set here are what the tests build
    // on: the check box begins checked, so one click on it must leave it unchecked.
    SetCurSel(probe::kList, 1);
    SetChecked(probe::kCheck, true);
    InsertTab(probe::kTabs, 0, "甲", layouts::kSplitIcon, 0);
    InsertTab(probe::kTabs, 1, "乙", layouts::kAboutIcon, layouts::IconDrawnSize(layouts::kAboutIcon));
    return true;
  }
  void OnCommand(int id) override { events.emplace_back('c', id); }
  void OnChange(int id) override { events.emplace_back('n', id); }
  void OnTimer(int id) override {
    ticks.push_back(id);
    // The tick is recorded first, so the size is 1 on the first tick alone and the callback runs
    // once, from inside the timer handler.
    if (ticks.size() == 1 && onFirstTick) onFirstTick();
  }
  bool OnCanDropFile(const std::string&) override { return takeDrops; }
  void OnDropFile(const std::string& path) override { dropped.push_back(path); }
};

// GoogleTest builds a new fixture for each test, so every test starts with a fresh dialog and
// empty event lists. The dialog has no owner and goes away with the fixture.
class Win32Dialog : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes GoogleTest skip the test body, so no test goes on to use controls
    // that were not made.
    ASSERT_TRUE(dlg.CreatePopup(nullptr));
    dlg.ShowWindow(true);
    Pump(20);
  }
  HWND Item(int id) const { return ui::Win32Control(dlg, id); }
  CProbeDialog dlg;
};

// Each control is looked up twice, by the system's GetDlgItem and by the window layer's
// Win32Control, and both must give the same handle. After that the contents are read with the
// system's messages alone, so a value kept only on the program's side would not pass.
TEST_F(Win32Dialog, ControlsAreTheSystemsOwnWithTheLayoutsNumbers) {
  const HWND hwnd = ui::Win32Window(dlg);
  ASSERT_TRUE(IsWindow(hwnd));
  EXPECT_EQ(ClassOf(hwnd), "#32770");
  const struct {
    int id;
    const char* cls;
  } want[] = {{probe::kButton, "Button"},     {probe::kEdit, "Edit"},      {probe::kBareEdit, "Edit"},
              {probe::kList, "ComboBox"},     {probe::kCheck, "Button"},   {probe::kTabs, "SysTabControl32"},
              {probe::kLabel, "Static"},      {probe::kDefault, "Button"}, {probe::kBar, "msctls_progress32"},
              {probe::kRows, "SysListView32"}};
  for (const auto& w : want) {
    const HWND control = GetDlgItem(hwnd, w.id);
    ASSERT_NE(control, nullptr) << w.id;
    EXPECT_EQ(control, Item(w.id)) << w.id;
    EXPECT_EQ(ClassOf(control), w.cls) << w.id;
  }
  EXPECT_EQ(Text(GetDlgItem(hwnd, probe::kButton)), "按钮");
  EXPECT_EQ(Text(GetDlgItem(hwnd, probe::kLabel)), "标签");
  EXPECT_EQ(Text(GetDlgItem(hwnd, probe::kEdit)), "初始");
  EXPECT_EQ(SendMessageW(GetDlgItem(hwnd, probe::kList), CB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(TabCtrl_GetItemCount(GetDlgItem(hwnd, probe::kTabs)), 2);
  // Both tabs have their pictures: the 32-pixel one is shrunk into the list.
  const HIMAGELIST images = TabCtrl_GetImageList(GetDlgItem(hwnd, probe::kTabs));
  ASSERT_NE(images, nullptr);
  EXPECT_EQ(ImageList_GetImageCount(images), 2);
  int cx = 0, cy = 0;
  ImageList_GetIconSize(images, &cx, &cy);
  EXPECT_EQ(cx, 16);
  EXPECT_EQ(cy, 16);
  for (int i = 0; i < 2; ++i) {
    // Only the picture's index is asked for. Tab 0 must use picture 0 and tab 1 picture 1, which
    // shows that both tabs do not share one image.
    TCITEMW item{};
    item.mask = TCIF_IMAGE;
    TabCtrl_GetItem(GetDlgItem(hwnd, probe::kTabs), i, &item);
    EXPECT_EQ(item.iImage, i);
  }
}

TEST_F(Win32Dialog, ControlsReachTheirHandlersByNumber) {
  EXPECT_TRUE(dlg.events.empty()) << "the dialog's own setup reached its handlers";
  EXPECT_EQ(dlg.GetItemText(probe::kEdit), "初始");
  EXPECT_EQ(dlg.GetCurSel(probe::kList), 1);
  EXPECT_EQ(dlg.GetItemText(probe::kList), "二");

  // BM_CLICK is sent, so the button's notice to its parent has been handled by the time the call
  // returns. That fixes the order of the events compared below.
  SendMessageW(Item(probe::kButton), BM_CLICK, 0, 0);
  SendMessageW(Item(probe::kCheck), BM_CLICK, 0, 0);
  // Typing, as the edit control takes characters.
  SetFocus(Item(probe::kBareEdit));
  // Each character changes the text once, so "12" typed in two messages must give two change
  // events for kBareEdit.
  SendMessageW(Item(probe::kBareEdit), WM_CHAR, L'1', 1);
  SendMessageW(Item(probe::kBareEdit), WM_CHAR, L'2', 1);
  // A user's choice in the list: the selection and the list's own notice.
  SendMessageW(Item(probe::kList), CB_SETCURSEL, 2, 0);
  // CB_SETCURSEL moves the selection without a CBN_SELCHANGE, which the system sends for a user's
  // choice only. The notice is therefore sent by hand, after the selection, so that a handler
  // reading the list finds the new item.
  SendMessageW(ui::Win32Window(dlg), WM_COMMAND, MAKEWPARAM(probe::kList, CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(Item(probe::kList)));
  // The program's own changes are changes too.
  dlg.SetCurSel(probe::kTabs, 1);
  dlg.SetItemText(probe::kEdit, "新");
  // ... but not when nothing changes.
  dlg.SetItemText(probe::kEdit, "新");
  // Tab 1 is already current and the edit already holds "新", so these repeats must add nothing:
  // the wanted list has one entry for the tabs and one for kEdit.
  dlg.SetCurSel(probe::kTabs, 1);
  Pump(20);

  // Seven events in order: two clicks, two typed characters, the list, the tab strip and the edit.
  // Comparing the whole list also catches an extra event, not just a lost one.
  const std::vector<std::pair<char, int>> want = {
      {'c', probe::kButton}, {'c', probe::kCheck}, {'n', probe::kBareEdit}, {'n', probe::kBareEdit},
      {'n', probe::kList},   {'n', probe::kTabs},  {'n', probe::kEdit}};
  EXPECT_EQ(dlg.events, want);
  EXPECT_FALSE(dlg.IsChecked(probe::kCheck));
  EXPECT_EQ(dlg.GetItemText(probe::kBareEdit), "12");
  EXPECT_EQ(dlg.GetItemText(probe::kList), "三");
  EXPECT_EQ(dlg.GetCurSel(probe::kTabs), 1);
  EXPECT_EQ(TabCtrl_GetCurSel(Item(probe::kTabs)), 1);

  // A disabled control takes no press and says nothing.
  dlg.events.clear();
  dlg.EnableItem(probe::kButton, false);
  EXPECT_FALSE(dlg.IsItemEnabled(probe::kButton));
  EXPECT_FALSE(IsWindowEnabled(Item(probe::kButton)));
  // BM_CLICK on a disabled button does nothing. The list was cleared above, so anything in it now
  // would come from this press or from the disabling itself.
  SendMessageW(Item(probe::kButton), BM_CLICK, 0, 0);
  Pump(20);
  EXPECT_TRUE(dlg.events.empty());
}

// 99 is no control of the layout, and the other calls name a control that exists but is of the
// wrong kind. HasControl is the way to ask without risk of an exception; the calls that read or
// change a control throw std::logic_error.
TEST_F(Win32Dialog, AMistakenNumberOrKindFailsLoudly) {
  EXPECT_FALSE(dlg.HasControl(99));
  EXPECT_THROW(dlg.GetItemText(99), std::logic_error);
  EXPECT_THROW(dlg.GetCurSel(probe::kEdit), std::logic_error);
  EXPECT_THROW(dlg.IsChecked(probe::kButton), std::logic_error);
  EXPECT_THROW(dlg.SetProgressPos(probe::kList, 1), std::logic_error);
  EXPECT_THROW(dlg.InsertRow(probe::kLabel, 0, {"x"}), std::logic_error);
  EXPECT_THROW(dlg.SetItemText(probe::kTabs, "x"), std::logic_error);
  EXPECT_THROW(dlg.InsertTab(probe::kList, 0, "x", layouts::kSplitIcon, 0), std::logic_error);
}

TEST_F(Win32Dialog, ProgressBarsAndListsHoldWhatTheyAreGiven) {
  dlg.SetProgressRange(probe::kBar, 5);
  dlg.SetProgressPos(probe::kBar, 3);
  EXPECT_EQ(dlg.GetProgressUpper(probe::kBar), 5);
  EXPECT_EQ(SendMessageW(Item(probe::kBar), PBM_GETPOS, 0, 0), 3);
  // With TRUE in wParam, PBM_GETRANGE returns the lower limit, so this checks that the range is 0
  // to 5 and not merely 5 long.
  EXPECT_EQ(SendMessageW(Item(probe::kBar), PBM_GETRANGE, TRUE, 0), 0);

  dlg.InsertColumn(probe::kRows, 0, "时间", 150);
  dlg.InsertColumn(probe::kRows, 1, "操作", 260);
  dlg.InsertRow(probe::kRows, 0, {"2026-12-24 10:00:00", "分割\t第一"});
  dlg.InsertRow(probe::kRows, 1, {"2026-12-24 10:01:00", "合并"});
  const HWND list = Item(probe::kRows);
  ASSERT_EQ(ListView_GetItemCount(list), 2);
  EXPECT_EQ(Header_GetItemCount(ListView_GetHeader(list)), 2);
  EXPECT_EQ(ListView_GetColumnWidth(list, 0), 150);
  wchar_t cell[256] = {};
  ListView_GetItemText(list, 0, 1, cell, 256);
  // The tab stays inside its cell.
  EXPECT_EQ(ui::Utf8(cell), "分割\t第一");
  ListView_GetItemText(list, 1, 0, cell, 256);
  EXPECT_EQ(ui::Utf8(cell), "2026-12-24 10:01:00");

  // Ctrl+C puts the selected rows on the clipboard, cells between tabs.
  dlg.EnableRowCopy(probe::kRows, "复制");
  // An item index of -1 applies the state to all the rows, so both are selected for the copy.
  ListView_SetItemState(list, -1, LVIS_SELECTED, LVIS_SELECTED);
  SetFocus(list);
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  // A sent WM_KEYDOWN carries no word about Ctrl; the receiver learns it from the thread's key
  // table. The high bit, 0x80, marks the key as held, and it has to be set before the 'C' is sent.
  keys[VK_CONTROL] = 0x80;
  SetKeyboardState(keys);
  SendMessageW(list, WM_KEYDOWN, 'C', 1);
  // Ctrl is let go again, or later keys handled on this thread would still count as pressed with
  // Ctrl.
  keys[VK_CONTROL] = 0;
  SetKeyboardState(keys);
  ASSERT_TRUE(OpenClipboard(nullptr));
  std::wstring copied;
  // The handle belongs to the clipboard, so the text is copied out under the lock and the memory
  // is not freed. The copy has to be made before CloseClipboard. If no text is there, copied stays
  // empty and the comparison fails.
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    copied = static_cast<const wchar_t*>(GlobalLock(data));
    GlobalUnlock(data);
  }
  CloseClipboard();
  // Rows are joined by a line break with none after the last. The tab inside the cell "分割\t第一" is
  // copied as it is, so the first line shows three tab-separated pieces from two cells.
  EXPECT_EQ(ui::Utf8(copied), "2026-12-24 10:00:00\t分割\t第一\r\n2026-12-24 10:01:00\t合并");
}

TEST_F(Win32Dialog, StylesAreTheLayoutsStyles) {
  // Either form of frame will do for the bordered edit, since themed controls may turn a plain
  // border into a client edge. The bare edit below must have neither.
  EXPECT_TRUE(Style(Item(probe::kEdit)) & WS_BORDER || ExStyle(Item(probe::kEdit)) & WS_EX_CLIENTEDGE);
  EXPECT_FALSE(Style(Item(probe::kBareEdit)) & WS_BORDER);
  EXPECT_FALSE(ExStyle(Item(probe::kBareEdit)) & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE));
  // The button kinds are numbers in the low bits, not separate flags, so they are cut out with
  // BS_TYPEMASK and compared whole.
  EXPECT_EQ(Style(Item(probe::kDefault)) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
  EXPECT_EQ(Style(Item(probe::kButton)) & BS_TYPEMASK, BS_PUSHBUTTON);
  EXPECT_EQ(Style(Item(probe::kCheck)) & BS_TYPEMASK, BS_AUTOCHECKBOX);
  // The low two bits hold the combo box's kind: CBS_SIMPLE is 1, CBS_DROPDOWN 2 and
  // CBS_DROPDOWNLIST 3. Testing for a nonzero result would accept all three.
  EXPECT_EQ(Style(Item(probe::kList)) & 3, CBS_DROPDOWNLIST);
  EXPECT_EQ(Style(Item(probe::kRows)) & LVS_TYPEMASK, LVS_REPORT);
  EXPECT_TRUE(ExStyle(Item(probe::kRows)) & WS_EX_STATICEDGE);
  EXPECT_FALSE(Style(Item(probe::kTabs)) & TCS_BUTTONS);
  // Pop-ups have a frame, no title bar and no taskbar entry.
  const HWND hwnd = ui::Win32Window(dlg);
  EXPECT_TRUE(Style(hwnd) & WS_POPUP);
  EXPECT_TRUE(Style(hwnd) & WS_BORDER);
  // WS_CAPTION is WS_BORDER and WS_DLGFRAME together. A window with just the border gives a
  // nonzero result here, so the test is that not both bits are set.
  EXPECT_NE(Style(hwnd) & WS_CAPTION, WS_CAPTION);
  EXPECT_TRUE(ExStyle(hwnd) & WS_EX_TOOLWINDOW);
}

TEST_F(Win32Dialog, TimersTickUntilKilled) {
  // The second timer is started from inside the first one's handler, so the test also covers a
  // timer set while another is being handled.
  dlg.onFirstTick = [&] { dlg.SetTimer(2, 5); };
  dlg.SetTimer(1, 5);
  EXPECT_TRUE(PumpUntil([&] { return std::count(dlg.ticks.begin(), dlg.ticks.end(), 2) >= 3; }));
  EXPECT_GE(std::count(dlg.ticks.begin(), dlg.ticks.end(), 1), 3);
  dlg.KillTimer(1);
  dlg.KillTimer(2);
  // Counted after both timers are killed. The 60 ms that follow would hold several ticks of a 5 ms
  // timer, so an equal count means that no late tick reached the dialog either.
  const std::size_t seen = dlg.ticks.size();
  Pump(60);
  EXPECT_EQ(dlg.ticks.size(), seen);
}

TEST_F(Win32Dialog, PostedCallsRunLaterAndGoWithTheirWindow) {
  std::vector<int> order;
  // The call must wait for the message loop: 1 is pushed after the posting and still comes first,
  // and 2 appears only once PumpUntil dispatches.
  dlg.PostCall([&] { order.push_back(2); });
  order.push_back(1);
  EXPECT_EQ(order, std::vector<int>{1});
  EXPECT_TRUE(PumpUntil([&] { return order.size() == 2; }));
  EXPECT_EQ(order, (std::vector<int>{1, 2}));

  bool ran = false;
  {
    CProbeDialog gone;
    ASSERT_TRUE(gone.CreatePopup(nullptr));
    // The window is destroyed at the end of this block with its call still waiting. The call must
    // be dropped with it, because a posted call may use the window it was posted to. The flag
    // lives outside the block, so a wrong run would be seen.
    gone.PostCall([&] { ran = true; });
  }
  Pump(50);
  EXPECT_FALSE(ran);
}

// A dropped file, as the shell delivers it: a DROPFILES block.
HGLOBAL DropOf(const std::vector<std::wstring>& files) {
  // The names follow the DROPFILES header, each closed by a null, with one more null to end the
  // list. "C:\a.txt" alone takes 8 characters and 2 nulls, which is 20 bytes after the header.
  std::wstring names;
  for (const auto& f : files) names += f + L'\0';
  names += L'\0';
  // GHND gives movable memory filled with zeros, so the drop point and the fields not set below
  // are zero. The sender does not free the block: by the rules of WM_DROPFILES the receiver does,
  // with DragFinish.
  HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + names.size() * sizeof(wchar_t));
  auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
  drop->pFiles = sizeof(DROPFILES);
  // Says that the names are wide characters; without it the receiver would read them as bytes and
  // stop at the first zero byte.
  drop->fWide = TRUE;
  std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), names.data(), names.size() * sizeof(wchar_t));
  GlobalUnlock(memory);
  return memory;
}

TEST_F(Win32Dialog, OneDroppedFileIsOfferedAndTaken) {
  dlg.AcceptFileDrops();
  EXPECT_TRUE(ExStyle(ui::Win32Window(dlg)) & WS_EX_ACCEPTFILES);
  const struct {
    std::vector<std::wstring> files;
    bool take;
    bool enabled;
    std::vector<std::string> want;
  } cases[] = {
      {{L"C:\\数据\\报告.doc"}, true, true, {"C:\\数据\\报告.doc"}},
      {{L"C:\\a.txt", L"C:\\b.txt"}, true, true, {}},
      {{L"C:\\a.txt"}, false, true, {}},
      {{L"C:\\a.txt"}, true, false, {}},
  };
  // Of the four cases the first alone delivers a path. Two files at once are refused as a whole,
  // not cut down to the first; then comes a dialog that declines the file, and last a disabled
  // window.
  for (const auto& c : cases) {
    dlg.dropped.clear();
    dlg.takeDrops = c.take;
    // Disabling a window stops mouse and keyboard input but not a sent message, so the drop still
    // arrives and the dialog itself has to turn it away.
    dlg.EnableWindow(c.enabled);
    SendMessageW(ui::Win32Window(dlg), WM_DROPFILES, reinterpret_cast<WPARAM>(DropOf(c.files)), 0);
    EXPECT_EQ(dlg.dropped, c.want) << c.files.size() << c.take << c.enabled;
  }
  dlg.EnableWindow(true);
}

TEST_F(Win32Dialog, EnterPressesTheFocusedOrTheDefaultButtonAndEscapeNothing) {
  // An edit takes no press of its own, so Enter here must go to kDefault. With the focus on
  // kButton, the next Enter must press that button instead.
  SetFocus(Item(probe::kBareEdit));
  PressKey(Item(probe::kBareEdit), VK_RETURN);
  SetFocus(Item(probe::kButton));
  PressKey(Item(probe::kButton), VK_RETURN);
  PressKey(Item(probe::kButton), VK_ESCAPE);
  EXPECT_TRUE(dlg.IsWindowVisible());
  // A disabled default button is not pressed.
  dlg.EnableItem(probe::kDefault, false);
  SetFocus(Item(probe::kBareEdit));
  PressKey(Item(probe::kBareEdit), VK_RETURN);
  // Two events for four keys: Escape adds nothing, and neither does the last Enter, sent while the
  // default button is disabled.
  const std::vector<std::pair<char, int>> want = {{'c', probe::kDefault}, {'c', probe::kButton}};
  EXPECT_EQ(dlg.events, want);
}

TEST_F(Win32Dialog, TheEscapeHookSeesOurWindowsOnlyWhileItLives) {
  std::vector<ui::CLayoutDialog*> seen;
  SetFocus(Item(probe::kEdit));
  {
    ui::CEscapeHook hook([&](ui::CLayoutDialog* window) {
      seen.push_back(window);
      return true;
    });
    PressKey(Item(probe::kEdit), VK_ESCAPE);
    // A key other than Escape, so that a hook called for every key would show up as a second
    // entry.
    PressKey(Item(probe::kEdit), 'A');
    // A window that is no dialog of ours is left alone.
    const HWND stranger = CreateWindowExW(0, L"Edit", L"", WS_POPUP | WS_VISIBLE, 0, 0, 50, 20, nullptr, nullptr,
                                          GetModuleHandleW(nullptr), nullptr);
    // The key is posted to this thread and passes through the same loop as the others, so it is
    // the window's kind, not the route, that keeps it from the hook.
    PressKey(stranger, VK_ESCAPE);
    DestroyWindow(stranger);
  }
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen.front(), &dlg);
  // The hook object is gone by now, and the same key on the same control must no longer reach the
  // callback. The count stays at one.
  PressKey(Item(probe::kEdit), VK_ESCAPE);
  EXPECT_EQ(seen.size(), 1u);
}

TEST_F(Win32Dialog, AScreenReaderIsToldTheNamesGiven) {
  dlg.SetAccessibleName(probe::kBar, "进度");
  IAccessible* acc = nullptr;
  ASSERT_EQ(
      AccessibleObjectFromWindow(Item(probe::kBar), OBJID_CLIENT, IID_IAccessible, reinterpret_cast<void**>(&acc)),
      S_OK);
  VARIANT self{};
  // CHILDID_SELF asks for the name of the control itself and not of one of its parts.
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR name = nullptr;
  const HRESULT got = acc->get_accName(self, &name);
  // A null name becomes an empty string. The text is copied before SysFreeString, and the object
  // released before the checks, because GTEST_SKIP leaves the test at once.
  const std::wstring said = name ? std::wstring(name) : std::wstring();
  SysFreeString(name);
  acc->Release();
  if (got != S_OK || said.empty()) GTEST_SKIP() << "Wine's accessibility services keep no annotated names";
  EXPECT_EQ(ui::Utf8(said), "进度");
}

TEST(Win32WorkerThread, WorkRunsElsewhereWhileTheWindowsThreadTicks) {
  const DWORD windowThread = GetCurrentThreadId();
  DWORD workThread = 0, sentOn = 0;
  std::atomic<int> ticks{0};
  std::atomic<bool> done{false};
  int ticksWhileWorking = 0;
  // Takes the work, the tick interval in milliseconds and the tick itself. The call comes back
  // only when the work is over, so the results can be read below without further waiting.
  ui::RunOnWorkerThread(
      [&] {
        workThread = GetCurrentThreadId();
        // The work goes on only after the sent call has run. The thread number it stores must be
        // the window thread's, although the call was made by the worker.
        ui::SendToWindowThread([&] { sentOn = GetCurrentThreadId(); });
        // Waits for three ticks, but for 1000 rounds of 2 ms at most, about two seconds. A window
        // thread that stands still during the work thus ends in a failed test and not in a hang.
        for (int i = 0; i < 1000 && ticks < 3; ++i) std::this_thread::sleep_for(2ms);
        done = true;
      },
      5,
      [&] {
        ++ticks;
        if (!done) ++ticksWhileWorking;
      });
  EXPECT_TRUE(done);
  EXPECT_NE(workThread, windowThread);
  EXPECT_EQ(sentOn, windowThread);
  EXPECT_GE(ticksWhileWorking, 3);
}

TEST(Win32WorkerThread, WhatTheWindowsThreadThrowsReachesTheWorker) {
  std::string caught;
  ui::RunOnWorkerThread(
      [&] {
        try {
          // The exception is thrown on the window's thread and must come out of this call on the
          // worker, with its type and text kept. If it were lost, caught would stay empty.
          ui::SendToWindowThread([] { throw std::runtime_error("磁盘已满"); });
        } catch (const std::runtime_error& e) {
          caught = e.what();
        }
      },
      10, [] {});
  EXPECT_EQ(caught, "磁盘已满");
  // The same call made from the window's thread itself, with no worker about: the exception must
  // still reach the caller.
  EXPECT_THROW(ui::SendToWindowThread([] { throw std::runtime_error("x"); }), std::runtime_error);
}

TEST(Win32WorkerThread, PostedCallsRunAfterTheCurrentHandler) {
  std::vector<int> order;
  // The counterpart of PostCall that is tied to no dialog. It too must not run on the spot, even
  // though it is called on the window's own thread.
  ui::PostToWindowThread([&] { order.push_back(2); });
  order.push_back(1);
  EXPECT_EQ(order, std::vector<int>{1});
  EXPECT_TRUE(PumpUntil([&] { return order.size() == 2; }));
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

// The five layouts, each made as the program makes it.
struct LayoutCase {
  // The name becomes the end of the test's name, so it must be unique among the cases and made of
  // letters, digits or underscores.
  const char* name;
  const ui::layout::Layout* layout;
};

class LayoutDialog : public ui::CLayoutDialog {
 public:
  using CLayoutDialog::CLayoutDialog;
  // Gives the tests a public way to CreateTopLevelWindow, so that a plain dialog can serve as the
  // owner of the pages.
  bool MakeTopLevel() { return CreateTopLevelWindow(); }
};

class Win32Layouts : public ::testing::TestWithParam<LayoutCase> {};

// Walks the real child windows side by side with the layout's list and holds each one's number,
// place, styles and text against its entry. The page is created inside a top-level main window, as
// the pages need an owner.
TEST_P(Win32Layouts, EveryControlStandsWhereTheLayoutPutsItInTheDialogFont) {
  const ui::layout::Layout& l = *GetParam().layout;
  LayoutDialog owner(layouts::kMain);
  ASSERT_TRUE(owner.MakeTopLevel());
  LayoutDialog dlg(l);
  ASSERT_TRUE(dlg.Create(owner));
  const HWND hwnd = ui::Win32Window(dlg);

  // The dialog font is 9-point 宋体, and the dialog's units are that font's:
  // 6 x 12 pixels on Windows; Wine's stand-in font is 13 pixels tall.
  const auto font = reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0));
  ASSERT_NE(font, nullptr);
  LOGFONTW lf{};
  GetObjectW(font, sizeof lf, &lf);
  EXPECT_EQ(ui::Utf8(lf.lfFaceName), "宋体");
  // 9 points at 96 dots per inch are 9 * 96 / 72 = 12 pixels. The minus sign means the height of
  // the characters, without the leading that a positive value would include.
  EXPECT_EQ(lf.lfHeight, -12);
  HDC dc = GetDC(hwnd);
  // The font the device context came with is put back before the context is released.
  const HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  // A dialog unit is a quarter of the font's base width and an eighth of its height, so a
  // rectangle of 4 by 8 units maps to exactly one base unit each way.
  RECT units{0, 0, 4, 8};
  MapDialogRect(hwnd, &units);
  EXPECT_EQ(units.bottom, tm.tmHeight);
  EXPECT_EQ(units.right, ui::kBaseUnitX);
  EXPECT_EQ(dlg.GetWindowSize(), dlg.LayoutSize());
  RECT whole{0, 0, l.width, l.height};
  MapDialogRect(hwnd, &whole);
  EXPECT_EQ(dlg.LayoutSize(), (ui::CSize{whole.right, whole.bottom}));

  std::vector<HWND> tabStops;
  std::size_t i = 0;
  // The first child and its followers come in the order the template created them, so the running
  // index also finds the matching entry in the layout.
  for (HWND child = GetWindow(hwnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT), ++i) {
    // Stops before reading past the end of the list if the window has more children than the
    // layout has controls. Too few are caught by the count after the loop.
    ASSERT_LT(i, l.controls.size());
    const ui::layout::Control& c = l.controls[i];
    EXPECT_EQ(GetDlgCtrlID(child), c.id) << i;
    RECT r{};
    GetWindowRect(child, &r);
    // Two points are converted, the rectangle's corners, from screen positions to positions inside
    // the dialog.
    MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&r), 2);
    // Place and size each in dialog units, as the system maps them.
    RECT want{c.x, c.y, c.width, c.height};
    // The last two fields hold a size here, not an edge, so place and size are rounded apart and
    // added afterwards. With 6 pixels to 4 units, x 5 and width 5 each map from 7.5 to 8, which
    // puts the right edge at 16; mapping the edge 10 directly would give 15.
    MapDialogRect(hwnd, &want);
    want.right += want.left;
    want.bottom += want.top;
    EXPECT_EQ(r.left, want.left) << c.id << " " << i;
    EXPECT_EQ(r.top, want.top) << c.id << " " << i;
    EXPECT_EQ(r.right, want.right) << c.id << " " << i;
    // A closed drop-down list is as tall as its font makes it.
    if (c.kind != Kind::DropDownList) {
      EXPECT_EQ(r.bottom, want.bottom) << c.id << " " << i;
    }
    // The two frame flags count as one question, since the controls may show either as a border, a
    // static edge or a client edge. Edits and list views are checked both ways: a frame where none
    // is asked for fails too.
    const bool framed = (c.styles & (ui::layout::kStaticEdge | ui::layout::kBorder)) != 0;
    if (c.kind == Kind::Edit || c.kind == Kind::ListView) {
      const bool hasFrame = (Style(child) & WS_BORDER) || (ExStyle(child) & (WS_EX_STATICEDGE | WS_EX_CLIENTEDGE));
      EXPECT_EQ(hasFrame, framed) << c.id;
    }
    if (c.kind == Kind::Edit) {
      EXPECT_EQ((Style(child) & ES_READONLY) != 0, (c.styles & ui::layout::kReadOnly) != 0) << c.id;
      EXPECT_EQ((Style(child) & ES_RIGHT) != 0, (c.styles & ui::layout::kRightAligned) != 0) << c.id;
      EXPECT_EQ((Style(child) & ES_NUMBER) != 0, (c.styles & ui::layout::kDigitsOnly) != 0) << c.id;
    }
    if (c.kind == Kind::PushButton || c.kind == Kind::CheckBox) {
      EXPECT_EQ((Style(child) & BS_FLAT) != 0, (c.styles & ui::layout::kFlat) != 0) << c.id;
    }
    if (c.kind == Kind::TabStrip) {
      EXPECT_EQ((Style(child) & TCS_BUTTONS) != 0, (c.styles & ui::layout::kTabButtons) != 0);
    }
    if (c.kind == Kind::ListView) {
      EXPECT_EQ((Style(child) & LVS_NOSORTHEADER) != 0, (c.styles & ui::layout::kNoSortHeader) != 0);
    }
    EXPECT_EQ(IsWindowEnabled(child) == FALSE, (c.styles & ui::layout::kDisabled) != 0) << c.id;
    if (!c.text.empty() && c.kind != Kind::Picture) {
      EXPECT_EQ(Text(child), c.text) << c.id;
    }
    // Collected in child order, which is the layout's order, and with disabled controls included.
    // Those are left out further down.
    if (Style(child) & WS_TABSTOP) tabStops.push_back(child);
  }
  EXPECT_EQ(i, l.controls.size());

  // Tab walks the focusable controls in the layout's order, round the page.
  std::vector<HWND> walked;
  HWND at = GetNextDlgTabItem(hwnd, nullptr, FALSE);
  // The walk goes round and round and does not end by itself, so it is limited to as many steps as
  // there are tab stops.
  for (std::size_t n = 0; at && n < tabStops.size(); ++n) {
    walked.push_back(at);
    at = GetNextDlgTabItem(hwnd, at, FALSE);
  }
  std::vector<HWND> enabledStops;
  for (HWND h : tabStops) {
    if (IsWindowEnabled(h)) enabledStops.push_back(h);
  }
  // GetNextDlgTabItem passes over disabled controls, so with some of them disabled the walk starts
  // a second round. With five stops, two of them disabled, it visits three and then the first two
  // again; cutting it to three leaves one round.
  walked.resize(std::min(walked.size(), enabledStops.size()));
  EXPECT_EQ(walked, enabledStops);
}

// The last argument names each case, so a failure reads as AllFive/Win32Layouts with the ending
// /split, /merge and so on instead of a bare index.
INSTANTIATE_TEST_SUITE_P(AllFive, Win32Layouts,
                         ::testing::Values(LayoutCase{"split", &layouts::kSplit}, LayoutCase{"merge", &layouts::kMerge},
                                           LayoutCase{"log", &layouts::kLog}, LayoutCase{"about", &layouts::kAbout},
                                           LayoutCase{"progress", &layouts::kProgress}),
                         [](const auto& info) { return std::string(info.param.name); });

// A message box found and answered from outside, as a user would.
struct BoxSeen {
  // A field stays empty when its part was not found; an empty cancel therefore means a box without
  // a Cancel button.
  std::string caption, text, ok, cancel;
};

// Called by EnumThreadWindows for each window of the thread. The handle goes out through the
// pointer in found, and returning FALSE ends the search; if no window fits, the caller's handle
// stays null.
BOOL CALLBACK FindBox(HWND w, LPARAM found) {
  // A box is a system dialog with its text in the static 0xFFFF.
  if (ClassOf(w) == "#32770" && IsWindowVisible(w) && GetDlgItem(w, 0xFFFF)) {
    *reinterpret_cast<HWND*>(found) = w;
    return FALSE;
  }
  return TRUE;
}

// Runs on a thread of its own, because ShowMessageBox holds the window's thread until the box is
// answered. It looks every 5 ms, up to 2000 times or about ten seconds, and returns empty texts if
// no box came up or stop was set.
BoxSeen AnswerNextBox(bool pressOk, std::atomic<bool>& stop) {
  BoxSeen seen;
  for (int i = 0; i < 2000 && !stop; ++i) {
    HWND box = nullptr;
    // The box belongs to the thread that shows it, so the search covers the windows of the thread
    // that owns ui::MessageWindow.
    EnumThreadWindows(GetWindowThreadProcessId(ui::MessageWindow(), nullptr), FindBox, reinterpret_cast<LPARAM>(&box));
    if (box) {
      seen.caption = Text(box);
      seen.text = Text(GetDlgItem(box, 0xFFFF));
      seen.ok = Text(GetDlgItem(box, IDOK));
      if (HWND cancel = GetDlgItem(box, IDCANCEL)) seen.cancel = Text(cancel);
      // Comes after the texts are read, since the press closes the box and its controls with it.
      // It is posted so that this thread need not wait for the box to act on it.
      PostMessageW(GetDlgItem(box, pressOk ? IDOK : IDCANCEL), BM_CLICK, 0, 0);
      return seen;
    }
    std::this_thread::sleep_for(5ms);
  }
  return seen;
}

TEST(Win32MessageBox, ShowsTheTextTheProgramsButtonsAndItsTitle) {
  ui::SetMessageBoxButtonTexts(texts::kButtonOk, texts::kButtonCancel);
  EXPECT_EQ(ui::ApplicationTitle(), "ui_win32_tests");
  const struct {
    ui::BoxButtons buttons;
    bool pressOk;
    ui::BoxAnswer want;
  } cases[] = {
      {ui::BoxButtons::Ok, true, ui::BoxAnswer::Ok},
      {ui::BoxButtons::OkCancel, true, ui::BoxAnswer::Ok},
      {ui::BoxButtons::OkCancel, false, ui::BoxAnswer::Cancel},
  };
  for (const auto& c : cases) {
    CProbeDialog owner;
    ASSERT_TRUE(owner.CreatePopup(nullptr));
    owner.ShowWindow(true);
    std::atomic<bool> stop{false};
    BoxSeen seen;
    // The result is written by this thread and read by the test only after join, so it needs no
    // lock.
    std::thread answerer([&] { seen = AnswerNextBox(c.pressOk, stop); });
    const ui::BoxAnswer answer =
        ui::ShowMessageBox(&owner, "文件不存在或正在使用", "", ui::BoxIcon::Exclamation, c.buttons);
    // If the box never appeared, the answering thread would still be looking for it; the flag lets
    // join return soon instead of after its full search.
    stop = true;
    answerer.join();
    EXPECT_EQ(answer, c.want);
    // The caption was passed as an empty string, and the box must then carry the application's
    // title.
    EXPECT_EQ(seen.caption, "ui_win32_tests");
    EXPECT_EQ(seen.text, "文件不存在或正在使用");
    EXPECT_EQ(seen.ok, texts::kButtonOk);
    EXPECT_EQ(seen.cancel, c.buttons == ui::BoxButtons::OkCancel ? std::string(texts::kButtonCancel) : "");
    // The owner is given back as it was.
    EXPECT_TRUE(owner.IsWindowEnabled());
  }
}

TEST(Win32MessageBox, ABoxHoldsItsOwnerOrTheWholeWindowAndCanBeTakenDown) {
  LayoutDialog top(layouts::kMain);
  ASSERT_TRUE(top.MakeTopLevel());
  LayoutDialog page(layouts::kLog), other(layouts::kAbout);
  ASSERT_TRUE(page.Create(top));
  ASSERT_TRUE(other.Create(top));
  top.ShowWindow(true);
  page.ShowWindow(true);
  // The order matters to the callback below: 0 is the top-level window, 1 the page that owns the
  // box, 2 the other page beside it.
  const HWND windows[] = {ui::Win32Window(top), ui::Win32Window(page), ui::Win32Window(other)};
  const struct {
    ui::BoxHolds holds;
    bool topHeld, otherHeld;
  } cases[] = {{ui::BoxHolds::Owner, false, false}, {ui::BoxHolds::TopLevel, true, true}};
  // BoxHolds::Owner disables the page alone, while BoxHolds::TopLevel disables the window around
  // it and the neighbouring page as well.
  for (const auto& c : cases) {
    // A new ticket for each case, because a withdrawn one stays withdrawn and would stop the next
    // box from showing at all.
    ui::CBoxTicket ticket;
    bool pageHeld = false, topHeld = false, otherHeld = false;
    // While the box is up: look, then take it down unanswered.
    ui::PostToWindowThread([&] {
      // Nothing dispatches messages before ShowMessageBox, so the outer call runs from the box's
      // own loop. The inner one is put off by a further turn, which gives the box time to be up
      // before the windows are looked at.
      ui::PostToWindowThread([&] {
        pageHeld = !IsWindowEnabled(windows[1]);
        topHeld = !IsWindowEnabled(windows[0]);
        otherHeld = !IsWindowEnabled(windows[2]);
        ticket.Withdraw();
      });
    });
    const ui::BoxAnswer answer =
        ui::ShowMessageBox(&page, "要停止吗？", "", ui::BoxIcon::Question, ui::BoxButtons::OkCancel, c.holds, &ticket);
    EXPECT_EQ(answer, ui::BoxAnswer::Withdrawn);
    EXPECT_TRUE(pageHeld);
    EXPECT_EQ(topHeld, c.topHeld);
    EXPECT_EQ(otherHeld, c.otherHeld);
    // Withdrawing must undo the hold just as an answer does, for all three windows.
    for (HWND w : windows) EXPECT_TRUE(IsWindowEnabled(w));
    // A withdrawn ticket shows no further box.
    EXPECT_EQ(ui::ShowMessageBox(&page, "x", "", ui::BoxIcon::None, ui::BoxButtons::Ok, c.holds, &ticket),
              ui::BoxAnswer::Withdrawn);
  }
}

TEST(Win32Bitmap, ABmpFileIsTakenAndAnythingElseRefused) {
  std::ifstream in(FENDRILL_CAPTION_BMP, std::ios::binary);
  const std::vector<char> good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // 54 bytes are the 14 of the file header and the 40 of the usual picture header. The check also
  // guarantees that the bytes changed below exist.
  ASSERT_GT(good.size(), 54u);
  ui::CBitmap bitmap;
  ASSERT_TRUE(bitmap.LoadBmp(good));
  EXPECT_EQ(bitmap.Size(), (ui::CSize{447, 20}));
  const ui::CBitmap copy = bitmap;
  EXPECT_EQ(copy.Size(), bitmap.Size());

  auto truncated = good;
  // The headers stay whole and still promise all 20 rows, so the loss can be noticed only by
  // comparing them with the file's length.
  truncated.resize(good.size() - 100);
  auto lyingOffset = good;
  // Bytes 10 to 13 say where the pixels start, low byte first. Setting the lowest two puts the
  // start at 65535 or beyond, past the end of this picture.
  lyingOffset[10] = '\xff';
  lyingOffset[11] = '\xff';
  auto lyingHeight = good;
  // The height begins at byte 22, low byte first, so 00 10 reads as 0x1000.
  lyingHeight[22] = '\x00';
  lyingHeight[23] = '\x10';  // 4096 rows, of 20 held
  auto hugeHeader = good;
  // Byte 14 begins the picture header with its own length, which now claims at least 65535 bytes.
  hugeHeader[14] = '\xff';
  hugeHeader[15] = '\xff';
  auto notBmp = good;
  // A bitmap file begins with the letters "BM"; everything after the first letter is left intact.
  notBmp[0] = 'P';
  const std::vector<std::pair<const char*, std::vector<char>>> bad = {
      {"empty", {}},
      {"a header only", std::vector<char>(good.begin(), good.begin() + 54)},
      {"truncated", truncated},
      {"pixels past the end", lyingOffset},
      {"more rows than bytes", lyingHeight},
      {"a header longer than the file", hugeHeader},
      {"another format", notBmp},
  };
  for (const auto& [what, bytes] : bad) {
    ui::CBitmap b;
    EXPECT_FALSE(b.LoadBmp(bytes)) << what;
    // A refused file must leave the bitmap empty, not half filled.
    EXPECT_TRUE(b.IsEmpty()) << what;
  }
  // The built-in caption picture and the logo are compiled in.
  ui::CBitmap builtIn;
  EXPECT_TRUE(builtIn.LoadResource(0));
  EXPECT_EQ(builtIn.Size(), (ui::CSize{447, 20}));
  ui::CBitmap logo;
  EXPECT_TRUE(logo.LoadResource(layouts::kLogo));
  EXPECT_EQ(logo.Size(), (ui::CSize{172, 68}));
}

// The program file carries its manifest (common controls 6), its version
// and its pictures.
TEST(Win32Resources, TheProgramCarriesItsVersionItsIconsAndCommonControlsSix) {
  // Buttons of the common controls 6 measure themselves; the older ones cannot.
  CProbeDialog dlg;
  ASSERT_TRUE(dlg.CreatePopup(nullptr));
  SIZE ideal{};
  EXPECT_TRUE(
      SendMessageW(ui::Win32Control(dlg, probe::kButton), BCM_GETIDEALSIZE, 0, reinterpret_cast<LPARAM>(&ideal)));
  EXPECT_GT(ideal.cx, 0);

  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  DWORD ignored = 0;
  // The size is 0 when a file holds no version block, so the buffer is empty and the assertion
  // below stops the test before it is read.
  std::vector<char> info(GetFileVersionInfoSizeW(self, &ignored));
  ASSERT_FALSE(info.empty());
  ASSERT_TRUE(GetFileVersionInfoW(self, 0, static_cast<DWORD>(info.size()), info.data()));
  wchar_t* product = nullptr;
  UINT length = 0;
  // The key names a language and a code page in hexadecimal: 0804 is Chinese as used in China, and
  // 04b0 is 1200, Unicode. The pointer that comes back lies inside info and is valid as long as
  // that buffer.
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\StringFileInfo\\080404b0\\ProductVersion",
                             reinterpret_cast<void**>(&product), &length));
  EXPECT_EQ(ui::Utf8(product), FENDRILL_VERSION);

  for (int icon : {layouts::kAppIcon, layouts::kSplitIcon, layouts::kMergeIcon, layouts::kLogIcon}) {
    for (int size : {16, 32}) {
      // The caller owns the handle it gets, so each icon is destroyed once it has been checked.
      HICON h = ui::LoadIconResource(icon, size);
      EXPECT_NE(h, nullptr) << icon << " at " << size;
      if (h) DestroyIcon(h);
    }
  }
  // The about icon exists only in its 32-pixel form.
  HICON about = ui::LoadIconResource(layouts::kAboutIcon, layouts::IconDrawnSize(layouts::kAboutIcon));
  EXPECT_NE(about, nullptr);
  if (about) DestroyIcon(about);
}

// The caption window: its painted zones are named windows that let presses
// through to the caption, which drags it.
class CZonedWindow : public ui::CCaptionWindow {
 public:
  CZonedWindow() : CCaptionWindow(layouts::kMain) {}
  std::vector<ui::CPoint> presses;

 protected:
  bool OnInitDialog() override {
    AddAccessibleZone(ui::CRect{395, 0, 417, 21}, "最小化");
    return true;
  }
  // The strip takes in row 20 and ends there, which the cases (430, 20) and (430, 21) in the test
  // below check from both sides.
  Hit OnNcHitTest(ui::CPoint client) override { return client.y <= 20 ? Hit::Caption : Hit::Client; }
  // The press minimizes, as the main window's minimize zone does.
  void OnNcLButtonDown(ui::CPoint client) override {
    presses.push_back(client);
    Minimize();
  }
};

TEST(Win32CaptionWindow, TheCaptionStripIsTheTitleBarAndItsZonesLetPressesThrough) {
  CZonedWindow w;
  ASSERT_TRUE(w.CreateTopLevel());
  const HWND hwnd = ui::Win32Window(w);
  ::ShowWindow(hwnd, SW_SHOW);
  // Puts the window at a known place without touching its size or its order among the others; the
  // two zeros are ignored because of SWP_NOSIZE.
  SetWindowPos(hwnd, nullptr, 100, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  Pump(30);
  // Taking WS_BORDER out of WS_CAPTION leaves the bit that makes a title bar, so a thin frame is
  // allowed here.
  EXPECT_FALSE(Style(hwnd) & WS_CAPTION & ~WS_BORDER);
  EXPECT_TRUE(ExStyle(hwnd) & WS_EX_APPWINDOW);
  EXPECT_EQ(w.GetWindowSize(), w.LayoutSize());
  POINT origin{0, 0};
  // WM_NCHITTEST carries screen positions while the cases are given inside the window, so each is
  // moved by this origin.
  ClientToScreen(hwnd, &origin);
  const struct {
    int x, y;
    LRESULT want;
  } cases[] = {
      {10, 5, HTCAPTION}, {400, 10, HTCAPTION}, {430, 20, HTCAPTION}, {430, 21, HTCLIENT}, {200, 150, HTCLIENT}};
  for (const auto& c : cases) {
    const LPARAM at = MAKELPARAM(origin.x + c.x, origin.y + c.y);
    // Through the zone's window too: what lies over the strip takes no press.
    const HWND under = ChildWindowFromPointEx(hwnd, POINT{c.x, c.y}, CWP_SKIPINVISIBLE);
    EXPECT_EQ(SendMessageW(hwnd, WM_NCHITTEST, 0, at), c.want) << c.x << "," << c.y;
    if (under && under != hwnd) {
      // HTTRANSPARENT makes the system offer the press to the window beneath. The point (400, 10)
      // lies in the zone, and without this answer its window would swallow presses meant for the
      // caption.
      EXPECT_EQ(SendMessageW(under, WM_NCHITTEST, 0, at), HTTRANSPARENT) << c.x;
    }
  }
  // The zone is found by its window text, which is also its name for a screen reader.
  const HWND zone = FindWindowExW(hwnd, nullptr, L"Static", L"最小化");
  ASSERT_NE(zone, nullptr);
  SendMessageW(hwnd, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(origin.x + 400, origin.y + 10));
  ASSERT_EQ(w.presses.size(), 1u);
  // The message held a screen position, and the handler must get it converted back to the window's
  // own coordinates.
  EXPECT_EQ(w.presses[0], (ui::CPoint{400, 10}));
  EXPECT_TRUE(w.IsMinimized());
}

// A timer callback started without a window gets no pointer of the caller's, so the window to end
// is passed to it through this variable.
CZonedWindow* g_stuck = nullptr;
bool g_timedOut = false;
// Ends a run that nothing else ended, so that a fault fails the test
// instead of hanging it.
void CALLBACK EndStuckRun(HWND, UINT, UINT_PTR, DWORD) {
  g_timedOut = true;
  // Hides the window and then clears its running flag, on which the loop in DoModal depends. The
  // pointer is null while no run is being guarded.
  if (g_stuck) ShowWindow(ui::Win32Window(*g_stuck), SW_HIDE), g_stuck->GetPeer().m_bRunning = false;
}

TEST(Win32CaptionWindow, APagesCloseCommandClosesTheWindowItLiesIn) {
  CZonedWindow w;
  ASSERT_TRUE(w.CreateTopLevel());
  g_stuck = &w;
  g_timedOut = false;
  // With no window given, the system picks the timer's number, and the returned value is needed to
  // kill it. The callback runs from the thread's message loop, so it can step in while DoModal is
  // running.
  const UINT_PTR guard = SetTimer(nullptr, 0, 3000, EndStuckRun);
  LayoutDialog page(layouts::kLog);
  ASSERT_TRUE(page.Create(w));
  ui::PostToWindowThread([&] {
    page.ShowWindow(true);
    // The command goes to the page and not to the window that is running, and has to be passed up
    // to the window around it. It is posted first so that it arrives once DoModal has begun.
    SendMessageW(ui::Win32Window(page), WM_SYSCOMMAND, SC_CLOSE, 0);
  });
  w.DoModal();
  // The timer is stopped and the pointer cleared before the window leaves scope, so a late
  // callback cannot touch a destroyed window.
  KillTimer(nullptr, guard);
  g_stuck = nullptr;
  EXPECT_FALSE(g_timedOut) << "the page's close command did not end the window's run";
  EXPECT_FALSE(w.IsWindowVisible());
}

TEST(Win32CaptionWindow, EscapeOrEnterEndsItsRun) {
  // Each key gets a window of its own, since the first key has already ended the run of the window
  // it was sent to.
  for (WPARAM key : {VK_ESCAPE, VK_RETURN}) {
    CZonedWindow w;
    ASSERT_TRUE(w.CreateTopLevel());
    ui::PostToWindowThread([&] {
      EXPECT_TRUE(w.IsRunning());
      // Posted, so that the running loop receives the key as it would from the keyboard. The call
      // borrows w and key, which both live until DoModal returns.
      PostMessageW(ui::Win32Window(w), WM_KEYDOWN, key, 1);
    });
    w.DoModal();
    EXPECT_FALSE(w.IsRunning());
    EXPECT_FALSE(w.IsWindowVisible());
  }
}

}  // namespace
}  // namespace fendrill::test

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Done once before the first test, so that the look is set up before any window is made.
  fendrill::ui::CWinApp::SetUpLook({});
  return RUN_ALL_TESTS();
}
