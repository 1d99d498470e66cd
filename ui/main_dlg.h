// The main window: a painted caption strip with two zones that minimize and
// close, a strip of four button tabs, and the page of the selected tab lying
// under it.
#pragma once

#include <QIcon>
#include <QPixmap>

#include "about_page.h"
#include "caption_window.h"
#include "file_service.h"
#include "log_page.h"
#include "merge_page.h"
#include "split_page.h"
#include "tab_strip.h"

namespace fendrill::ui {

inline constexpr int kCaptionStripHeight = 20;
inline constexpr int kMinimizeLeft = 395, kMinimizeRight = 416;
inline constexpr int kCloseLeft = 422, kCloseRight = 440;
inline constexpr QPoint kPageOrigin{5, 54};

class CMainDlg : public CCaptionWindow {
  Q_OBJECT
 public:
  CMainDlg();

  CTabStrip* TabStrip() const;
  CSplitPage& SplitPage() { return m_splitPage; }
  CMergePage& MergePage() { return m_mergePage; }
  CAboutPage& AboutPage() { return m_aboutPage; }
  CLogPage& LogPage() { return m_logPage; }
  // The caption picture in use: cap.bmp from the current directory, or the
  // built-in one.
  const QPixmap& CaptionPicture() const { return m_hCaptionBitmap; }
  bool PagesReady() const { return m_bPagesReady; }

  void OnTabChanged(int index);

 protected:
  bool OnInitDialog() override;
  Hit OnNcHitTest(QPoint client) override;
  void OnNcLButtonDown(QPoint client) override;
  void paintEvent(QPaintEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  void PlacePages();
  void LoadCaptionPicture();

  QIcon m_hIcon;
  bool m_bPagesReady = false;
  CSplitPage m_splitPage;
  CMergePage m_mergePage;
  CAboutPage m_aboutPage;
  CLogPage m_logPage;
  QPixmap m_hCaptionBitmap;
  PosixFileService m_files;
};

// The main window a page lies in.
CMainDlg& MainDlgOf(QWidget& page);

}  // namespace fendrill::ui
