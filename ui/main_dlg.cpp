#include "main_dlg.h"

#include <vector>

#include "handler.h"
#include "layouts.h"
#include "paths.h"
#include "ui_texts.h"

namespace fendrill::ui {

using namespace layouts;

namespace {

constexpr char kCaptionFile[] = "cap.bmp";

// Four one-pixel lines: top and left in the first colour, then right and
// bottom in the second, each ending where the platform's 3-D frame ends.
void Draw3dFrame(CDC& dc, int left, int top, int right, int bottom, COLORREF topLeft, COLORREF bottomRight) {
  dc.FillSolidRect(CRect{left, top, right - 1, top + 1}, topLeft);
  dc.FillSolidRect(CRect{left, top, left + 1, bottom - 1}, topLeft);
  dc.FillSolidRect(CRect{right - 1, top, right, bottom}, bottomRight);
  dc.FillSolidRect(CRect{left, bottom - 1, right, bottom}, bottomRight);
}

}  // namespace

CMainDlg::CMainDlg() : CMainDlg(m_systemFiles) {}

// m_systemFiles is made before m_files binds to it and the pages use it.
CMainDlg::CMainDlg(FileService& files)
    : CCaptionWindow(kMain),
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
  SetIcon(kAppIcon);
  SetWindowText(texts::kMainWindowText);
  LoadCaptionPicture();

  for (std::size_t i = 0; i < m_tabs.size(); ++i) {
    InsertTab(main::kTabStrip, static_cast<int>(i), m_tabs[i].text, m_tabs[i].icon, IconDrawnSize(m_tabs[i].icon));
  }

  // Only the first tab's page is made before the window first shows: the
  // others are made once that frame is drawn (or when asked for first).
  MakePage(0);
  m_tabs[0].page->ShowWindow(true);

  std::vector<CBusyItem> busy{{this, main::kTabStrip}};
  for (const Tab& tab : m_tabs) busy.push_back({tab.page});
  m_runner.SetBusyItems(std::move(busy));
  // While an operation's box is up: everything but the two pages that run one.
  m_runner.SetPassiveItems({{this, main::kTabStrip}, {&m_logPage}, {&m_aboutPage}});
  m_runner.SetOperationPage(&m_splitPage, split::kStart);
  m_runner.SetOperationPage(&m_mergePage, merge::kStart);
  m_runner.SetBeforeRun([this] { MakeAllPages(); });

  // The caption strip is painted: zones that take no input give its two
  // parts their names.
  SetAccessibleDescription(texts::kAccCaptionStrip);
  AddAccessibleZone(CRect{kMinimizeLeft, 0, kMinimizeRight + 1, kCaptionStripHeight + 1}, texts::kAccMinimize);
  AddAccessibleZone(CRect{kCloseLeft, 0, kCloseRight + 1, kCaptionStripHeight + 1}, texts::kAccClose);

  m_bPagesReady = true;
  PlacePages();
  GotoDlgCtrl(main::kTabStrip);
  return true;
}

void CMainDlg::MakePage(std::size_t index) {
  if (m_made[index]) return;
  m_made[index] = true;
  CLayoutDialog& page = *m_tabs[index].page;
  page.Create(*this);
  if (index != 0) {
    page.SetWindowSize(m_splitPage.GetWindowSize());
    page.MoveWindow(kPageOrigin);
  }
}

void CMainDlg::MakeAllPages() {
  for (std::size_t i = 0; i < m_tabs.size(); ++i) MakePage(i);
}

void CMainDlg::LoadCaptionPicture() {
  // Read through the file layer like every other file; only a bitmap will do.
  std::vector<char> bytes;
  if (auto file = m_files.OpenReadDenyWrite(kCaptionFile)) {
    try {
      char chunk[65536];
      for (;;) {
        const std::size_t n = file->Read(chunk);
        bytes.insert(bytes.end(), chunk, chunk + n);
        if (n < sizeof chunk) break;
      }
    } catch (const FileError&) {
      bytes.clear();
    }
  }
  if (bytes.empty() || !m_bmpCaption.LoadBmp(bytes)) m_bmpCaption.LoadResource(0);
}

void CMainDlg::OnChange(int id) {
  if (id == main::kTabStrip) OnTabChanged(GetCurSel(main::kTabStrip));
}

CLayoutDialog::Hit CMainDlg::OnNcHitTest(CPoint client) {
  return client.y <= kCaptionStripHeight ? Hit::Caption : Hit::Client;
}

void CMainDlg::OnNcLButtonDown(CPoint client) {
  const bool inStrip = client.y <= kCaptionStripHeight;
  if (inStrip && client.x >= kMinimizeLeft && client.x <= kMinimizeRight) Minimize();
  if (inStrip && client.x >= kCloseLeft && client.x <= kCloseRight) Close();
}

void CMainDlg::OnPaint(CDC& dc) {
  // A minimized window is not seen on this desktop: it is painted as it is,
  // never with the icon over the pages.
  const CSize size = GetWindowSize();
  const int w = size.cx;
  const int h = size.cy;
  dc.StretchBitmap(CRect{0, 0, w, kCaptionStripHeight}, m_bmpCaption);
  // The pages no one sees yet are made after this first frame, not before it.
  if (!m_bRestPosted) {
    m_bRestPosted = true;
    PostCall([this] { MakeAllPages(); });
  }
  Draw3dFrame(dc, 0, 0, w + 2, kCaptionStripHeight, kWhite, kBlack);
  Draw3dFrame(dc, 0, h - kCaptionStripHeight, w, h, kWhite, kBlack);
}

void CMainDlg::OpenArgument(const std::string& path) {
  // The engine's own absolute form: UTF-8 on every platform, where
  // std::filesystem's narrow strings are the ANSI code page on Windows.
  const std::string full = AbsolutePath(path);
  const bool firstPiece = CMergePage::IsFirstPieceName(full);
  MakeAllPages();
  SetCurSel(main::kTabStrip, firstPiece ? 1 : 0);
  if (firstPiece) RunHandler(&m_mergePage, [&] { m_mergePage.OpenSet(full); });
  else RunHandler(&m_splitPage, [&] { m_splitPage.ChooseSource(full); });
}

void CMainDlg::OnMove() {
  if (m_bPagesReady) PlacePages();
}

bool CMainDlg::OnClose() {
  // The worker still uses the pages, the log and the file service: the
  // window stays until the operation has ended. A confirmed close stops the
  // work and closes once it has ended.
  if (!m_runner.IsRunning()) return true;
  if (!m_runner.AskToStop(this)) return false;
  if (m_runner.IsRunning()) m_runner.WhenEnded([this] { Close(); });
  else PostCall([this] { Close(); });
  return false;
}

void CMainDlg::PlacePages() {
  const CSize size = m_splitPage.GetWindowSize();
  for (std::size_t i = 0; i < m_tabs.size(); ++i) {
    if (!m_made[i]) continue;
    m_tabs[i].page->SetWindowSize(size);
    m_tabs[i].page->MoveWindow(kPageOrigin);
    m_tabs[i].page->Invalidate();
  }
}

void CMainDlg::OnTabChanged(int index) {
  if (index < 0 || index >= static_cast<int>(m_tabs.size())) return;
  MakePage(static_cast<std::size_t>(index));
  for (std::size_t i = 0; i < m_tabs.size(); ++i) {
    if (m_made[i]) m_tabs[i].page->ShowWindow(static_cast<int>(i) == index);
  }
}

}  // namespace fendrill::ui
