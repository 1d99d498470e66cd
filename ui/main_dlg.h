// The main window: a painted caption strip with two zones that minimize and
// close, a strip of four button tabs, and the page of the selected tab lying
// under it.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <array>
#include <vector>
#include <string_view>

#include "about_page.h"
#include "caption_window.h"
#include "file_service.h"
#include "posix/posix_file_service.h"
#include "log_page.h"
#include "merge_page.h"
#include "operation_runner.h"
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
  // With the real file system.
  CMainDlg();
  // With another file service, which must outlive the window (tests).
  explicit CMainDlg(FileService& files);

  CTabStrip* TabStrip() const { return m_tabStrip; }
  CSplitPage& SplitPage() { return m_splitPage; }
  CMergePage& MergePage() { return m_mergePage; }
  CAboutPage& AboutPage() { return m_aboutPage; }
  CLogPage& LogPage() { return m_logPage; }
  COperationRunner& Runner() { return m_runner; }
  // The caption picture in use: cap.bmp from the current directory, or the
  // built-in one.
  const std::vector<QWidget*>& CaptionZones() const { return m_zones; }
  const QPixmap& CaptionPicture() const { return m_hCaptionBitmap; }

  void OnTabChanged(int index);
  // A file named when the program starts: a first piece (its name ends in
  // .001) opens its set on the merge page, any other file is chosen as the
  // split page's source.
  void OpenArgument(const QString& path);
  // Minimizes where a window manager can; elsewhere leaves the window as is.
  void Minimize();
  // How long a window manager is given to take a minimized window away.
  static constexpr int kMinimizeSettleMs = 300;

 protected:
  bool OnInitDialog() override;
  Hit OnNcHitTest(QPoint client) override;
  void OnNcLButtonDown(QPoint client) override;
  void paintEvent(QPaintEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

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

  QIcon m_hIcon;
  bool m_bPagesReady = false;
  PosixFileService m_posixFiles;
  FileService& m_files;
  // Before the pages, which are handed both.
  CLogPage m_logPage;
  COperationRunner m_runner;
  CSplitPage m_splitPage;
  CMergePage m_mergePage;
  CAboutPage m_aboutPage;
  const std::array<Tab, 4> m_tabs;
  CTabStrip* m_tabStrip = nullptr;
  QPixmap m_hCaptionBitmap;
  // Named stand-ins for the minimize and close zones.
  std::vector<QWidget*> m_zones;
};

}  // namespace fendrill::ui
