#include "main_dlg.h"

#include <QMoveEvent>
#include <QPainter>
#include <QStyle>

#include "layouts.h"
#include "resources.h"
#include "text.h"
#include "ui_texts.h"

namespace fendrill::ui {

using namespace layouts;

namespace {

constexpr char kCaptionFile[] = "cap.bmp";

// Four one-pixel lines: top and left in the first colour, then right and
// bottom in the second, each ending where the platform's 3-D frame ends.
void Draw3dFrame(QPainter& p, int left, int top, int right, int bottom, const QColor& topLeft,
                 const QColor& bottomRight) {
  p.fillRect(QRect(QPoint(left, top), QPoint(right - 2, top)), topLeft);
  p.fillRect(QRect(QPoint(left, top), QPoint(left, bottom - 2)), topLeft);
  p.fillRect(QRect(QPoint(right - 1, top), QPoint(right - 1, bottom - 1)), bottomRight);
  p.fillRect(QRect(QPoint(left, bottom - 1), QPoint(right - 1, bottom - 1)), bottomRight);
}

}  // namespace

CMainDlg& MainDlgOf(QWidget& page) { return *qobject_cast<CMainDlg*>(page.window()); }

CMainDlg::CMainDlg() : CCaptionWindow(kMain), m_hIcon(LoadIcon(kAppIcon)) {}

CTabStrip* CMainDlg::TabStrip() const { return ControlAs<CTabStrip>(kIdTabStrip); }

bool CMainDlg::OnInitDialog() {
  setWindowIcon(m_hIcon);
  setWindowTitle(Q(texts::kMainWindowText));
  LoadCaptionPicture();

  CTabStrip* tabs = TabStrip();
  tabs->SetImageList({IconPixmap(kSplitIcon, 16), IconPixmap(kMergeIcon, 16), IconPixmap(kLogIcon, 16),
                      IconPixmap(kAboutIcon, 16)});
  tabs->InsertItem(0, Q(texts::kTabSplit), 0);
  tabs->InsertItem(1, Q(texts::kTabMerge), 1);
  tabs->InsertItem(2, Q(texts::kTabLog), 2);
  tabs->InsertItem(3, Q(texts::kTabAbout), 3);

  m_mergePage.Create(this);
  m_mergePage.hide();
  m_logPage.Create(this);
  m_logPage.hide();
  m_aboutPage.Create(this);
  m_aboutPage.hide();
  m_splitPage.Create(this);
  m_splitPage.show();

  connect(tabs, &QTabBar::currentChanged, this, &CMainDlg::OnTabChanged);
  m_bPagesReady = true;
  PlacePages();
  tabs->setFocus();
  return true;
}

void CMainDlg::LoadCaptionPicture() {
  // Read through the file layer like every other file; only a bitmap will do.
  QByteArray bytes;
  if (auto file = m_files.OpenReadDenyWrite(kCaptionFile)) {
    try {
      char chunk[65536];
      for (;;) {
        const std::size_t n = file->Read(chunk);
        bytes.append(chunk, static_cast<qsizetype>(n));
        if (n < sizeof chunk) break;
      }
    } catch (const FileError&) {
      bytes.clear();
    }
  }
  if (bytes.isEmpty() || !m_hCaptionBitmap.loadFromData(bytes, "BMP")) m_hCaptionBitmap = BuiltInCaptionPicture();
}

CCaptionWindow::Hit CMainDlg::OnNcHitTest(QPoint client) {
  return client.y() <= kCaptionStripHeight ? Hit::Caption : Hit::Client;
}

void CMainDlg::OnNcLButtonDown(QPoint client) {
  const bool inStrip = client.y() <= kCaptionStripHeight;
  if (inStrip && client.x() >= kMinimizeLeft && client.x() <= kMinimizeRight) showMinimized();
  if (inStrip && client.x() >= kCloseLeft && client.x() <= kCloseRight) close();
}

void CMainDlg::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (isMinimized()) {
    const int size = style()->pixelMetric(QStyle::PM_LargeIconSize);
    p.fillRect(rect(), palette().window());
    m_hIcon.paint(&p, QRect((width() - size) / 2, (height() - size) / 2, size, size));
    return;
  }
  const int w = width();
  const int h = height();
  p.drawPixmap(QRect(0, 0, w, kCaptionStripHeight), m_hCaptionBitmap);
  Draw3dFrame(p, 0, 0, w + 2, kCaptionStripHeight, Qt::white, Qt::black);
  Draw3dFrame(p, 0, h - kCaptionStripHeight, w, h, Qt::white, Qt::black);
}

void CMainDlg::moveEvent(QMoveEvent* event) {
  CCaptionWindow::moveEvent(event);
  if (m_bPagesReady) PlacePages();
}

void CMainDlg::PlacePages() {
  const QSize size = m_splitPage.size();
  for (QWidget* page : {static_cast<QWidget*>(&m_splitPage), static_cast<QWidget*>(&m_mergePage),
                        static_cast<QWidget*>(&m_aboutPage), static_cast<QWidget*>(&m_logPage)}) {
    page->setFixedSize(size);
    page->move(kPageOrigin);
    page->update();
  }
}

void CMainDlg::OnTabChanged(int index) {
  if (index < 0 || index > 3) return;
  m_splitPage.setVisible(index == 0);
  m_mergePage.setVisible(index == 1);
  m_logPage.setVisible(index == 2);
  m_aboutPage.setVisible(index == 3);
}

}  // namespace fendrill::ui
