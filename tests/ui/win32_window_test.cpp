// Fendrill's own window on Win32, under Wine: the main window's tab control
// with its four pages, a refusal box read from the screen, and a split and
// a merge made through the real controls, each box answered as a user would.
#include "win32_peer.h"

#include <shlobj.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app.h"
#include "engine_texts.h"
#include "layouts.h"
#include "main_dlg.h"
#include "message_box.h"
#include "ui_texts.h"
#include "watched_files.h"

namespace fendrill::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
// Paths are built from wide names: a narrow one is read in the ANSI code page.

bool PumpUntil(const std::function<bool()>& done, int ms = 10000) {
  // The condition is tested before the clock, so one that already holds returns true without a
  // message being taken. The deadline is looked at between rounds: a handler that blocks inside
  // DispatchLoopMessage, for instance behind a box, is not cut short by it.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ui::DispatchLoopMessage(msg);
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// The text is fetched with a sent message, which also works on a control of another thread, as
// CBoxReader needs. Across threads the send waits until the window's own thread handles messages.
// The zeroed buffer gives an empty string for a missing control, and a text over 2047 characters
// is cut.
std::string Text(HWND hwnd) {
  wchar_t text[2048] = {};
  SendMessageW(hwnd, WM_GETTEXT, std::size(text), reinterpret_cast<LPARAM>(text));
  return ui::Utf8(text);
}

// Every message box the window raises, read and answered with 确定 from
// another thread while the window's thread waits in it.
class CBoxReader {
 public:
  // Takes the id of the thread that owns the windows, so a test builds the reader on that thread,
  // before the step that may raise a box.
  explicit CBoxReader(DWORD windowThread)
      : m_thread([this, windowThread] {
          while (!m_stop) {
            // Reset on each round, so a handle found earlier is not answered again.
            HWND box = nullptr;
            EnumThreadWindows(windowThread, FindBox, reinterpret_cast<LPARAM>(&box));
            if (box) {
              {
                std::lock_guard lock(m_mutex);
                // 0xFFFF is the number a message box gives its text. The text is stored before the
                // click below, so once the box has returned to its caller the text can already be
                // read through Texts(). While the lock is held the window's thread is in the box's
                // loop, which lets this send be answered.
                m_texts.push_back(Text(GetDlgItem(box, 0xFFFF)));
              }
              // A box that asks a question is thereby answered yes. The wait that follows, at most
              // 400 x 5 ms = 2 s, keeps a box that is slow to close from being recorded twice.
              SendMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
              // Until the box has gone.
              for (int i = 0; i < 400 && IsWindow(box) && IsWindowVisible(box); ++i) std::this_thread::sleep_for(5ms);
            }
            std::this_thread::sleep_for(5ms);
          }
        }) {}
  // The flag must be set before the join, or the loop would not end. The thread sees it at the
  // start of its next round.
  ~CBoxReader() {
    m_stop = true;
    m_thread.join();
  }
  std::vector<std::string> Texts() {
    std::lock_guard lock(m_mutex);
    return m_texts;
  }

 private:
  // #32770 is the class of dialogs in general, so the text control is asked for too, to tell a
  // message box from another dialog. A class name cut to 15 characters cannot pass for this
  // six-character one.
  static BOOL CALLBACK FindBox(HWND w, LPARAM found) {
    wchar_t cls[16] = {};
    GetClassNameW(w, cls, 16);
    if (std::wstring_view(cls) == L"#32770" && IsWindowVisible(w) && GetDlgItem(w, 0xFFFF)) {
      *reinterpret_cast<HWND*>(found) = w;
      // FALSE ends the enumeration at the first match, TRUE goes on to the next window.
      return FALSE;
    }
    return TRUE;
  }
  std::atomic<bool> m_stop{false};
  std::mutex m_mutex;
  std::vector<std::string> m_texts;
  // Declared last, so it starts after the flag, the mutex and the list it uses have been
  // constructed.
  std::thread m_thread;
};

class Win32MainWindow : public ::testing::Test {
 protected:
  // The process id and the tick count in the folder's name keep runs apart. If the window cannot
  // be made, the fatal assertion here keeps the test body from running.
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("fendrill-window-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount()));
    fs::create_directories(dir);
    ASSERT_TRUE(main.CreateTopLevel());
    main.ShowWindow(true);
  }
  void TearDown() override {
    // With an error code, remove_all reports a file it cannot delete without throwing, so clean-up
    // does not fail a test.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  HWND Main() const { return ui::Win32Window(main); }
  HWND Tabs() const { return GetDlgItem(Main(), layouts::main::kTabStrip); }
  // A press of a tab, as the control tells its window of it.
  void PressTab(int index) {
    // TCM_SETCURSEL changes the selection without sending TCN_SELCHANGE, so the notification is
    // sent by hand afterwards. The order matters to a handler that asks the control which tab is
    // current.
    TabCtrl_SetCurSel(Tabs(), index);
    NMHDR note{Tabs(), static_cast<UINT_PTR>(layouts::main::kTabStrip), static_cast<UINT>(TCN_SELCHANGE)};
    SendMessageW(Main(), WM_NOTIFY, layouts::main::kTabStrip, reinterpret_cast<LPARAM>(&note));
  }
  void Click(const ui::CLayoutDialog& page, int id) {
    // The send returns after the button's handler has returned. If that handler raises a box, the
    // call stays here until a CBoxReader on the other thread answers it.
    SendMessageW(GetDlgItem(ui::Win32Window(page), id), BM_CLICK, 0, 0);
  }
  void Type(const ui::CLayoutDialog& page, int id, const std::string& text) {
    SetWindowTextW(GetDlgItem(ui::Win32Window(page), id), ui::Wide(text).c_str());
  }
  std::string Field(const ui::CLayoutDialog& page, int id) { return Text(GetDlgItem(ui::Win32Window(page), id)); }

  fs::path dir;
  ui::CMainDlg main;
};

TEST_F(Win32MainWindow, TheTabControlsFourPagesLieUnderItOneAtATime) {
  ASSERT_EQ(TabCtrl_GetItemCount(Tabs()), 4);
  const std::string_view names[] = {texts::kTabSplit, texts::kTabMerge, texts::kTabLog, texts::kTabAbout};
  for (int i = 0; i < 4; ++i) {
    wchar_t text[64] = {};
    TCITEMW item{};
    // Text and image number are both filled in only because the mask asks for both.
    item.mask = TCIF_TEXT | TCIF_IMAGE;
    item.pszText = text;
    item.cchTextMax = 64;
    TabCtrl_GetItem(Tabs(), i, &item);
    EXPECT_EQ(ui::Utf8(text), names[i]);
    EXPECT_EQ(item.iImage, i);
  }
  EXPECT_EQ(ImageList_GetImageCount(TabCtrl_GetImageList(Tabs())), 4);
  EXPECT_TRUE(GetWindowLongPtrW(Tabs(), GWL_STYLE) & TCS_BUTTONS);

  // In the order of the tabs, since the loop below expects page i to be visible exactly when tab i
  // is pressed.
  const ui::CLayoutDialog* pages[] = {&main.SplitPage(), &main.MergePage(), &main.LogPage(), &main.AboutPage()};
  // Moved, the pages follow the window.
  SetWindowPos(Main(), nullptr, 120, 90, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  // Taken after the move, so that the page positions below are measured from where the window is
  // now.
  POINT origin{0, 0};
  ClientToScreen(Main(), &origin);
  for (int shown = 0; shown < 4; ++shown) {
    PressTab(shown);
    for (int i = 0; i < 4; ++i) {
      const HWND page = ui::Win32Window(*pages[i]);
      // Owned pop-ups, not child windows, without border or title bar.
      EXPECT_EQ(GetWindow(page, GW_OWNER), Main());
      EXPECT_FALSE(GetWindowLongPtrW(page, GWL_STYLE) & (WS_CHILD | WS_BORDER | WS_CAPTION));
      // All sixteen pairs of tab and page are checked, so a page that stays visible after the next
      // tab is pressed is noticed.
      EXPECT_EQ(IsWindowVisible(page) != FALSE, i == shown) << "tab " << shown << ", page " << i;
      RECT r{};
      GetWindowRect(page, &r);
      EXPECT_EQ(r.left - origin.x, ui::kPageOrigin.x);
      EXPECT_EQ(r.top - origin.y, ui::kPageOrigin.y);
    }
  }
}

TEST_F(Win32MainWindow, TheCaptionStripsZonesMinimizeAndClose) {
  POINT origin{0, 0};
  ClientToScreen(Main(), &origin);
  // Hit tests and non-client presses carry screen coordinates, so a point given in the client area
  // is shifted by the window's origin.
  const auto at = [&](int x, int y) { return MAKELPARAM(origin.x + x, origin.y + y); };
  // Where a press lands: the strip is the caption, below it the client area.
  EXPECT_EQ(SendMessageW(Main(), WM_NCHITTEST, 0, at(419, 10)), HTCAPTION);
  // The same column as the close press below, but 25 down and so under the strip: the height
  // decides here.
  EXPECT_EQ(SendMessageW(Main(), WM_NCHITTEST, 0, at(430, 25)), HTCLIENT);
  EXPECT_EQ(SendMessageW(Main(), WM_NCHITTEST, 0, at(200, 100)), HTCLIENT);

  SendMessageW(Main(), WM_NCLBUTTONDOWN, HTCAPTION, at(400, 10));
  EXPECT_TRUE(main.IsMinimized());
  // Restoring puts the window back where it stood, so the origin taken at the start still fits the
  // next press.
  ShowWindow(Main(), SW_RESTORE);
  EXPECT_FALSE(main.IsMinimized());
  SendMessageW(Main(), WM_NCLBUTTONDOWN, HTCAPTION, at(430, 10));
  EXPECT_FALSE(main.IsWindowVisible());
}

// A BMP file of `width` x `height` pixels, 24 bits, all of one colour.
std::string BmpOf(int width, int height) {
  // BMP rows are padded to a multiple of four bytes. For a width of 30 the pixels take 90 bytes,
  // and (90 + 3) / 4 * 4 gives 92. With a height of 12 the pixel data is 1104 bytes, after 54
  // bytes of headers.
  const int stride = (width * 3 + 3) / 4 * 4;
  BITMAPFILEHEADER file{};
  BITMAPINFOHEADER info{};
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof file + sizeof info;
  file.bfSize = file.bfOffBits + stride * height;
  info.biSize = sizeof info;
  info.biWidth = width;
  info.biHeight = height;
  info.biPlanes = 1;
  info.biBitCount = 24;
  std::string bytes(reinterpret_cast<const char*>(&file), sizeof file);
  bytes.append(reinterpret_cast<const char*>(&info), sizeof info);
  // Padding and pixels get the same byte, so neither row order nor channel order matters.
  bytes.append(static_cast<std::size_t>(stride) * height, '\x40');
  return bytes;
}

TEST_F(Win32MainWindow, TheCaptionPictureIsCapBmpFromTheCurrentFolderOrTheBuiltInOne) {
  wchar_t before[MAX_PATH] = {};
  // The current folder belongs to the whole process, so it is kept here and put back at the end.
  // Windows also refuses to delete a folder that is still current, which would defeat TearDown.
  GetCurrentDirectoryW(MAX_PATH, before);
  ASSERT_TRUE(SetCurrentDirectoryW(dir.c_str()));
  const struct {
    const char* what;
    std::string bytes;
    ui::CSize want;
  } cases[] = {
      {"a bitmap", BmpOf(30, 12), {30, 12}},
      {"no bitmap", "这不是图片", {447, 20}},
      {"none at all", "", {447, 20}},
  };
  for (const auto& c : cases) {
    fs::remove(dir / L"cap.bmp");
    // Empty bytes mean that no file is written. The stream is a temporary and closes at the end of
    // the statement, so the file is complete before the window is made.
    if (!c.bytes.empty()) std::ofstream(dir / L"cap.bmp", std::ios::binary) << c.bytes;
    // Each case needs a window of its own: the fixture's was created before the folder was changed
    // and the file placed.
    ui::CMainDlg window;
    ASSERT_TRUE(window.CreateTopLevel());
    EXPECT_EQ(window.CaptionPicture().Size(), c.want) << c.what;
  }
  SetCurrentDirectoryW(before);
}

TEST_F(Win32MainWindow, AFileDroppedOnTheSplitPageIsItsSource) {
  const fs::path source = dir / L"拖入.bin";
  std::ofstream(source, std::ios::binary) << std::string(3 * 1024, 'x');
  // A drop list ends each name with a null and the whole list with one more. Both are part of the
  // string's size, so the copy below carries them along.
  const std::wstring name = source.wstring() + L'\0' + L'\0';
  HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + name.size() * sizeof(wchar_t));
  auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
  // The offset of the names from the start of the block; they follow the header directly. fWide
  // says that they are wide characters.
  drop->pFiles = sizeof(DROPFILES);
  drop->fWide = TRUE;
  std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), name.data(), name.size() * sizeof(wchar_t));
  GlobalUnlock(memory);
  const ui::CSplitPage& split = main.SplitPage();
  EXPECT_TRUE(GetWindowLongPtrW(ui::Win32Window(split), GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
  // By the message's convention the receiver releases the block with DragFinish, so the test does
  // not free it.
  SendMessageW(ui::Win32Window(split), WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
  EXPECT_EQ(Field(split, layouts::split::kPath), ui::Utf8(source.wstring()));
  EXPECT_EQ(Field(split, layouts::split::kSourceSize), "3");
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(ui::Win32Window(split), layouts::split::kStart)));
}

TEST_F(Win32MainWindow, ARefusalIsABoxWithItsText) {
  const fs::path source = dir / L"报告.doc";
  std::ofstream(source, std::ios::binary) << std::string(5000, 'x');
  CBoxReader boxes(GetCurrentThreadId());
  main.OpenArgument(ui::Utf8(source.wstring()));
  const ui::CSplitPage& split = main.SplitPage();
  // Whole kilobytes, rounded down: 5000 / 1024 is 4.88 and shows as 4.
  EXPECT_EQ(Field(split, layouts::split::kSourceSize), "4");
  Type(split, layouts::split::kPieceSize, "0");
  Click(split, layouts::split::kStart);
  ASSERT_TRUE(PumpUntil([&] { return !boxes.Texts().empty(); }));
  // The only box: the source opened without one.
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{std::string(texts::kSplitSizeZero)});
  // Refused: the page keeps its fields, nothing was written.
  EXPECT_EQ(Field(split, layouts::split::kPath), ui::Utf8(source.wstring()));
  // Files and folders directly in the folder are counted, so the one entry is the source itself.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(Win32MainWindow, ASplitAndAMergeThroughTheControlsGiveTheFileBack) {
  // The fixed seed makes the same bytes on every run. Varied content lets a swapped or repeated
  // piece show in the comparison at the end, which a file of one letter would hide.
  std::string bytes(200 * 1024, '\0');
  std::mt19937 random(7);
  for (char& b : bytes) b = static_cast<char>(random());
  const fs::path source = dir / L"样本.bin";
  std::ofstream(source, std::ios::binary) << bytes;

  CBoxReader boxes(GetCurrentThreadId());
  main.OpenArgument(ui::Utf8(source.wstring()));
  const ui::CSplitPage& split = main.SplitPage();
  Type(split, layouts::split::kPieceSize, "40");
  // Five full pieces and the empty one a whole multiple ends with.
  EXPECT_EQ(Field(split, layouts::split::kExpectedCount), "6");
  Click(split, layouts::split::kStart);
  // The emptied path field is taken as the end of the split. The box must have been answered by
  // then, because its text is compared at once.
  ASSERT_TRUE(PumpUntil([&] { return Field(split, layouts::split::kPath).empty(); }));
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{std::string(texts::kSplitSucceeded)});

  fs::path first;
  // Searched for at any depth, so the test does not depend on which folder the pieces go to.
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.path().filename().wstring() == L"样本.bin.001") first = entry.path();
  }
  ASSERT_FALSE(first.empty());
  main.OpenArgument(ui::Utf8(first.wstring()));
  EXPECT_EQ(TabCtrl_GetCurSel(Tabs()), 1);
  const ui::CMergePage& merge = main.MergePage();
  EXPECT_TRUE(IsWindowVisible(ui::Win32Window(merge)));
  EXPECT_EQ(Field(merge, layouts::merge::kPieceCount), "6");
  EXPECT_EQ(Field(merge, layouts::merge::kMergedName), "样本.bin");
  EXPECT_EQ(Field(merge, layouts::merge::kMergedSize), "200");
  // Another name than the source's, so the file read back below can only come from the merge.
  Type(merge, layouts::merge::kMergedName, "合并.bin");
  Click(merge, layouts::merge::kStart);
  ASSERT_TRUE(PumpUntil([&] { return Field(merge, layouts::merge::kPath).empty(); }));
  EXPECT_EQ(boxes.Texts(),
            (std::vector<std::string>{std::string(texts::kSplitSucceeded), std::string(texts::kMergeSucceeded)}));

  std::ifstream in(first.parent_path() / L"合并.bin", std::ios::binary);
  // The extra parentheses keep this from being read as the declaration of a function.
  const std::string joined((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(joined.size(), bytes.size());
  // Compared inside EXPECT_TRUE so that a failure does not print 200 KB of binary data.
  EXPECT_TRUE(joined == bytes);
  // Both are in the log, in order.
  const HWND log = GetDlgItem(ui::Win32Window(main.LogPage()), layouts::log::kList);
  EXPECT_EQ(ListView_GetItemCount(log), 2);
}

// Every file the engine opens or makes takes a while: a split lasts.
class CSlowFiles : public WatchedFiles {
 public:
  // The delay falls on the thread that makes the call. Other calls pass at full speed.
  void Called(const std::string& /*call*/, bool opensOrMakes) override {
    if (opensOrMakes) std::this_thread::sleep_for(60ms);
  }
};

TEST(Win32Stop, EscapeDuringASplitAsksAndStopsItLeavingNothing) {
  const fs::path dir = fs::temp_directory_path() / ("fendrill-stop-" + std::to_string(GetCurrentProcessId()));
  // Process ids are reused, so a folder left by an earlier run is cleared first; the count at the
  // end relies on an empty start.
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path source = dir / L"停止.bin";
  std::ofstream(source, std::ios::binary) << std::string(200 * 1024, 'x');
  // Declared before the window that is given it, so it is destroyed after the window.
  CSlowFiles files;
  ui::CMainDlg main(files);
  ASSERT_TRUE(main.CreateTopLevel());
  main.ShowWindow(true);
  CBoxReader boxes(GetCurrentThreadId());
  main.OpenArgument(ui::Utf8(source.wstring()));
  const HWND page = ui::Win32Window(main.SplitPage());
  SetWindowTextW(GetDlgItem(page, layouts::split::kPieceSize), L"40");
  // Escape, pressed as the split starts, in the main window.
  PostMessageW(ui::Win32Window(main), WM_KEYDOWN, VK_ESCAPE, 1);
  SendMessageW(GetDlgItem(page, layouts::split::kStart), BM_CLICK, 0, 0);
  // Two boxes are due: the question, which the reader answers with OK and so confirms the stop,
  // then the report of how it ended.
  ASSERT_TRUE(PumpUntil([&] { return boxes.Texts().size() >= 2; }));
  EXPECT_EQ(boxes.Texts(),
            (std::vector<std::string>{std::string(texts::kAskStop), std::string(texts::kStoppedNothingLeft)}));
  // Nothing is left beside the source; the page keeps its fields.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  EXPECT_EQ(Text(GetDlgItem(page, layouts::split::kPath)), ui::Utf8(source.wstring()));
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace fendrill::test

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  fendrill::ui::CWinApp::SetUpLook({});
  // CBoxReader finds the button by IDOK, so these captions do not affect how the boxes are
  // answered.
  fendrill::ui::SetMessageBoxButtonTexts(fendrill::texts::kButtonOk, fendrill::texts::kButtonCancel);
  return RUN_ALL_TESTS();
}
