#include "main_dlg.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QMoveEvent>
#include <QPainter>
#include <QStyle>
#include <QTimer>
#include <QWindow>

#include "handler.h"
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

CMainDlg::CMainDlg() : CMainDlg(m_posixFiles) {}

// m_posixFiles is made before m_files binds to it and the pages use it.
CMainDlg::CMainDlg(FileService& files)
    : CCaptionWindow(kMain),
      m_hIcon(LoadIcon(kAppIcon)),
      m_files(files),
      m_splitPage(m_files, m_logPage, m_runner),
      m_mergePage(m_files, m_logPage, m_runner),
      m_tabs{{
          {texts::kTabSplit, kSplitIcon, &m_splitPage},
          {texts::kTabMerge, kMergeIcon, &m_mergePage},
          {texts::kTabLog, kLogIcon, &m_logPage},
          {texts::kTabAbout, kAboutIcon, &m_aboutPage},
      }} {}

bool CMainDlg::OnInitDialog() {
  setWindowIcon(m_hIcon);
  setWindowTitle(Q(texts::kMainWindowText));
  LoadCaptionPicture();

  m_tabStrip = ControlAs<CTabStrip>(main::kTabStrip);
  std::vector<QPixmap> images;
  for (const Tab& tab : m_tabs) images.push_back(IconPixmap(tab.icon, 16, IconDrawnSize(tab.icon)));
  m_tabStrip->SetImageList(std::move(images));
  for (std::size_t i = 0; i < m_tabs.size(); ++i) {
    m_tabStrip->InsertItem(static_cast<int>(i), Q(m_tabs[i].text), static_cast<int>(i));
  }

  // The first tab's page is made last, and shown.
  for (std::size_t i = 1; i < m_tabs.size(); ++i) {
    m_tabs[i].page->Create(this);
    m_tabs[i].page->hide();
  }
  m_tabs[0].page->Create(this);
  m_tabs[0].page->show();

  std::vector<QWidget*> busy{m_tabStrip};
  for (const Tab& tab : m_tabs) busy.push_back(tab.page);
  m_runner.SetBusyWidgets(std::move(busy));
  // While an operation's box is up: everything but the two pages that run one.
  m_runner.SetPassiveWidgets({m_tabStrip, &m_logPage, &m_aboutPage});

  // The caption strip is painted: stand-ins that take no input give its two
  // zones their names.
  setAccessibleDescription(Q(texts::kAccCaptionStrip));
  const struct {
    int left, right;
    std::string_view name;
  } zones[] = {{kMinimizeLeft, kMinimizeRight, texts::kAccMinimize}, {kCloseLeft, kCloseRight, texts::kAccClose}};
  for (const auto& zone : zones) {
    auto* standIn = new QWidget(this);
    standIn->setGeometry(zone.left, 0, zone.right - zone.left + 1, kCaptionStripHeight + 1);
    standIn->setAttribute(Qt::WA_TransparentForMouseEvents);
    standIn->setFocusPolicy(Qt::NoFocus);
    standIn->setAccessibleName(Q(zone.name));
    m_zones.push_back(standIn);
  }

  connect(m_tabStrip, &QTabBar::currentChanged, this, &CMainDlg::OnTabChanged);
  m_bPagesReady = true;
  PlacePages();
  m_tabStrip->setFocus();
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
  if (inStrip && client.x() >= kMinimizeLeft && client.x() <= kMinimizeRight) Minimize();
  if (inStrip && client.x() >= kCloseLeft && client.x() <= kCloseRight) close();
}

void CMainDlg::paintEvent(QPaintEvent*) {
  // A minimized window is not seen on this desktop: it is painted as it is,
  // never with the icon over the pages.
  QPainter p(this);
  const int w = width();
  const int h = height();
  p.drawPixmap(QRect(0, 0, w, kCaptionStripHeight), m_hCaptionBitmap);
  Draw3dFrame(p, 0, 0, w + 2, kCaptionStripHeight, Qt::white, Qt::black);
  Draw3dFrame(p, 0, h - kCaptionStripHeight, w, h, Qt::white, Qt::black);
}

void CMainDlg::OpenArgument(const QString& path) {
  const QString full = QFileInfo(path).absoluteFilePath();
  const bool firstPiece = CMergePage::IsFirstPieceName(full);
  m_tabStrip->setCurrentIndex(firstPiece ? 1 : 0);
  if (firstPiece) RunHandler(&m_mergePage, [&] { m_mergePage.OpenSet(full); });
  else RunHandler(&m_splitPage, [&] { m_splitPage.ChooseSource(full); });
}

void CMainDlg::Minimize() {
  showMinimized();
  // Only a window manager iconifies: it takes the window off the screen.
  // Where there is none the window stays exposed; it then stays as it was,
  // not stuck in a minimized state that nothing will end.
  QTimer::singleShot(kMinimizeSettleMs, this, [this] {
    if (isMinimized() && windowHandle() && windowHandle()->isExposed()) {
      setWindowState(windowState() & ~Qt::WindowMinimized);
      update();
    }
  });
}

void CMainDlg::moveEvent(QMoveEvent* event) {
  CCaptionWindow::moveEvent(event);
  if (m_bPagesReady) PlacePages();
}

void CMainDlg::closeEvent(QCloseEvent* event) {
  // The worker still uses the pages, the log and the file service: the
  // window stays until the operation has ended. A confirmed close stops the
  // work and closes once it has ended.
  if (m_runner.IsRunning()) {
    event->ignore();
    if (!m_runner.AskToStop(this)) return;
    if (m_runner.IsRunning()) m_runner.WhenEnded([this] { close(); });
    else QTimer::singleShot(0, this, [this] { close(); });
    return;
  }
  CCaptionWindow::closeEvent(event);
}

void CMainDlg::PlacePages() {
  const QSize size = m_splitPage.size();
  for (const Tab& tab : m_tabs) {
    tab.page->setFixedSize(size);
    tab.page->move(kPageOrigin);
    tab.page->update();
  }
}

void CMainDlg::OnTabChanged(int index) {
  if (index < 0 || index >= static_cast<int>(m_tabs.size())) return;
  for (std::size_t i = 0; i < m_tabs.size(); ++i) m_tabs[i].page->setVisible(static_cast<int>(i) == index);
}

}  // namespace fendrill::ui
