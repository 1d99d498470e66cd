// The main window: a painted caption strip with two zones that minimize and
// close, a strip of four button tabs, and the page of the selected tab lying
// under it.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "about_page.h"
#include "caption_window.h"
#include "dc.h"
#include "file_service.h"
#include "native_file_service.h"
#include "log_page.h"
#include "merge_page.h"
#include "operation_runner.h"
#include "split_page.h"

namespace fendrill::ui {

inline constexpr int kCaptionStripHeight = 20;
inline constexpr int kMinimizeLeft = 395, kMinimizeRight = 416;
inline constexpr int kCloseLeft = 422, kCloseRight = 440;
inline constexpr CPoint kPageOrigin{5, 54};

class CMainDlg : public CCaptionWindow {
 public:
  // With the real file system.
  CMainDlg();
  // With another file service, which must outlive the window (tests).
  explicit CMainDlg(FileService& files);

  // The pages; once the window is made, a page not made yet is made here.
  CSplitPage& SplitPage() { return MadePage(m_splitPage, 0); }
  CMergePage& MergePage() { return MadePage(m_mergePage, 1); }
  CLogPage& LogPage() { return MadePage(m_logPage, 2); }
  CAboutPage& AboutPage() { return MadePage(m_aboutPage, 3); }
  COperationRunner& Runner() { return m_runner; }
  // The caption picture in use: cap.bmp from the current directory, or the
  // built-in one.
  const CBitmap& CaptionPicture() const { return m_bmpCaption; }

  void OnTabChanged(int index);
  // A file named when the program starts: a first piece (its name ends in
  // .001) opens its set on the merge page, any other file is chosen as the
  // split page's source.
  void OpenArgument(const std::string& path);

 protected:
  bool OnInitDialog() override;
  void OnChange(int id) override;
  Hit OnNcHitTest(CPoint client) override;
  void OnNcLButtonDown(CPoint client) override;
  void OnPaint(CDC& dc) override;
  void OnMove() override;
  bool OnClose() override;

 private:
  // One row per tab, in the strip's order: what it shows and which page it
  // brings up.
  struct Tab {
    std::string_view text;
    int icon;
    CLayoutDialog* page;
  };

  void PlacePages();
  void LoadCaptionPicture();
  // Makes the page of tab `index` if it is not made yet.
  void MakePage(std::size_t index);
  void MakeAllPages();
  template <typename Page>
  Page& MadePage(Page& page, std::size_t index) {
    if (m_bPagesReady) MakePage(index);
    return page;
  }

  bool m_bPagesReady = false;
  // Which pages are made: the first tab's with the window, the others right
  // after its first frame or when first asked for.
  std::array<bool, 4> m_made{};
  bool m_bRestPosted = false;
  NativeFileService m_systemFiles;
  FileService& m_files;
  // Before the pages, which are handed both.
  CLogPage m_logPage;
  COperationRunner m_runner;
  CSplitPage m_splitPage;
  CMergePage m_mergePage;
  CAboutPage m_aboutPage;
  const std::array<Tab, 4> m_tabs;
  CBitmap m_bmpCaption;
};

}  // namespace fendrill::ui
