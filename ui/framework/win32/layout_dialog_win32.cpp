#include <windows.h>

#include <commctrl.h>
#include <initguid.h>
#include <oleacc.h>
#include <shellapi.h>
#include <uxtheme.h>
#include <windowsx.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <typeinfo>

#include "dialog_units.h"
#include "win32_peer.h"
#include "win32/wide_text.h"

namespace fendrill::ui {

using layout::Kind;

namespace {

bool Has(const layout::Control& c, std::uint32_t style) { return (c.styles & style) != 0; }

// The dialog font: 9-point 宋体, whose dialog units the layouts are drawn in.
constexpr WORD kFontPoints = 9;
constexpr wchar_t kFontFace[] = L"宋体";

// An in-memory extended dialog template, written field by field.
class CTemplate {
 public:
  void Word(WORD w) { m_words.push_back(w); }
  void Dword(DWORD d) {
    Word(LOWORD(d));
    Word(HIWORD(d));
  }
  void Text(std::wstring_view s) {
    m_words.insert(m_words.end(), s.begin(), s.end());
    Word(0);
  }
  void AlignDword() {
    if (m_words.size() % 2) Word(0);
  }
  // The count of items sits at a fixed place in the header.
  void SetWord(std::size_t at, WORD w) { m_words[at] = w; }
  std::size_t Size() const { return m_words.size(); }
  const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(m_words.data()); }

 private:
  std::vector<WORD> m_words;
};

struct ControlClass {
  const wchar_t* name;
  DWORD style;
  DWORD exStyle;
};

ControlClass ClassOf(const layout::Control& c) {
  DWORD style = WS_CHILD | WS_VISIBLE;
  DWORD ex = 0;
  if (Has(c, layout::kDisabled)) style |= WS_DISABLED;
  if (Has(c, layout::kStaticEdge)) ex |= WS_EX_STATICEDGE;
  if (Has(c, layout::kBorder)) style |= WS_BORDER;
  // Every focusable control is a group of its own: arrows do not walk the page.
  constexpr DWORD kFocusable = WS_TABSTOP | WS_GROUP;
  switch (c.kind) {
    case Kind::Label: {
      const bool noWrap = Has(c, layout::kNoWordWrap) || Has(c, layout::kSingleLine);
      style |= SS_NOPREFIX;
      if (Has(c, layout::kCentered)) style |= SS_CENTER;
      else if (Has(c, layout::kRightAligned)) style |= SS_RIGHT;
      else style |= noWrap ? SS_LEFTNOWORDWRAP : SS_LEFT;
      return {L"Static", style, ex};
    }
    case Kind::Edit:
      style |= kFocusable | ES_AUTOHSCROLL;
      if (Has(c, layout::kReadOnly)) style |= ES_READONLY;
      if (Has(c, layout::kRightAligned)) style |= ES_RIGHT;
      if (Has(c, layout::kDigitsOnly)) style |= ES_NUMBER;
      return {L"Edit", style, ex};
    case Kind::PushButton:
      style |= kFocusable | (Has(c, layout::kDefaultButton) ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
      if (Has(c, layout::kFlat)) style |= BS_FLAT;
      return {L"Button", style, ex};
    case Kind::CheckBox:
      style |= kFocusable | BS_AUTOCHECKBOX;
      if (Has(c, layout::kFlat)) style |= BS_FLAT;
      return {L"Button", style, ex};
    case Kind::DropDownList: return {L"ComboBox", style | kFocusable | CBS_DROPDOWNLIST | WS_VSCROLL, ex};
    case Kind::GroupBox: return {L"Button", style | BS_GROUPBOX, ex};
    case Kind::ProgressBar: return {PROGRESS_CLASSW, style, ex};
    case Kind::ListView:
      style |= kFocusable | LVS_SHOWSELALWAYS;
      style |= Has(c, layout::kReportView) ? LVS_REPORT : (LVS_REPORT | LVS_NOCOLUMNHEADER);
      if (Has(c, layout::kNoSortHeader)) style |= LVS_NOSORTHEADER;
      return {WC_LISTVIEWW, style, ex};
    case Kind::TabStrip:
      style |= kFocusable;
      if (Has(c, layout::kTabButtons)) style |= TCS_BUTTONS;
      return {WC_TABCONTROLW, style, ex};
    case Kind::Picture:
      style |= SS_BITMAP | SS_CENTERIMAGE;
      if (Has(c, layout::kSunken)) style |= SS_SUNKEN;
      return {L"Static", style, ex};
  }
  return {L"Static", style, ex};
}

DWORD DialogStyle(CLayoutDialog::Peer::Role role) {
  const DWORD common = WS_POPUP | DS_SETFONT | DS_3DLOOK;
  switch (role) {
    // A page lies under its window's tab strip: no frame of its own.
    case CLayoutDialog::Peer::Role::Page: return common;
    case CLayoutDialog::Peer::Role::Popup: return common | WS_BORDER;
    // A thin border and no title bar; minimizable from the painted caption.
    case CLayoutDialog::Peer::Role::TopLevel: return common | WS_BORDER | WS_MINIMIZEBOX;
    case CLayoutDialog::Peer::Role::None: break;
  }
  return common;
}

DWORD DialogExStyle(CLayoutDialog::Peer::Role role) {
  switch (role) {
    case CLayoutDialog::Peer::Role::TopLevel: return WS_EX_APPWINDOW;
    case CLayoutDialog::Peer::Role::Popup: return WS_EX_TOOLWINDOW;
    default: return 0;
  }
}

CTemplate MakeTemplate(const layout::Layout& l, CLayoutDialog::Peer::Role role) {
  CTemplate t;
  t.Word(1);       // dlgVer
  t.Word(0xFFFF);  // signature: an extended template
  t.Dword(0);      // helpID
  t.Dword(DialogExStyle(role));
  t.Dword(DialogStyle(role));
  const std::size_t countAt = t.Size();
  t.Word(0);
  t.Word(0);  // x, y
  t.Word(0);
  t.Word(static_cast<WORD>(l.width));
  t.Word(static_cast<WORD>(l.height));
  t.Word(0);  // no menu
  t.Word(0);  // the dialog class
  t.Text(L"");
  t.Word(kFontPoints);
  t.Word(FW_NORMAL);
  t.Word(MAKEWORD(FALSE, GB2312_CHARSET));  // italic, charset
  t.Text(kFontFace);
  WORD count = 0;
  for (const layout::Control& c : l.controls) {
    const ControlClass cls = ClassOf(c);
    t.AlignDword();
    t.Dword(0);  // helpID
    t.Dword(cls.exStyle);
    t.Dword(cls.style);
    t.Word(static_cast<WORD>(c.x));
    t.Word(static_cast<WORD>(c.y));
    t.Word(static_cast<WORD>(c.width));
    t.Word(static_cast<WORD>(c.height));
    t.Dword(static_cast<DWORD>(c.id));
    t.Text(cls.name);
    // A picture's text is its screen reader's name, not a resource's.
    t.Text(c.kind == Kind::Picture ? std::wstring() : Wide(c.text));
    t.Word(0);  // no creation data
    ++count;
  }
  t.SetWord(countAt, count);
  return t;
}

// The rows of a list, the selected ones, as lines of tab-separated cells.
std::wstring SelectedRows(HWND list) {
  const HWND header = ListView_GetHeader(list);
  const int columns = std::max(1, header ? Header_GetItemCount(header) : 1);
  std::wstring text;
  for (int row = ListView_GetNextItem(list, -1, LVNI_SELECTED); row >= 0;
       row = ListView_GetNextItem(list, row, LVNI_SELECTED)) {
    if (!text.empty()) text += L"\r\n";
    for (int c = 0; c < columns; ++c) {
      wchar_t cell[4096] = {};
      ListView_GetItemText(list, row, c, cell, static_cast<int>(std::size(cell)));
      if (c) text += L'\t';
      text += cell;
    }
  }
  return text;
}

void PutOnClipboard(HWND owner, const std::wstring& text) {
  if (text.empty() || !OpenClipboard(owner)) return;
  EmptyClipboard();
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
    std::memcpy(GlobalLock(memory), text.c_str(), bytes);
    GlobalUnlock(memory);
    if (!SetClipboardData(CF_UNICODETEXT, memory)) GlobalFree(memory);
  }
  CloseClipboard();
}

constexpr UINT_PTR kCopySubclass = 1;
constexpr UINT kCopyCommand = 1;

// The list's copy: a context menu entry and Ctrl+C.
LRESULT CALLBACK CopyingListProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
  auto* menuText = reinterpret_cast<const std::wstring*>(data);
  if (message == WM_KEYDOWN && wParam == 'C' && (GetKeyState(VK_CONTROL) & 0x8000)) {
    PutOnClipboard(hwnd, SelectedRows(hwnd));
    return 0;
  }
  if (message == WM_CONTEXTMENU) {
    POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    if (at.x == -1 && at.y == -1) {
      at = POINT{4, 4};
      ClientToScreen(hwnd, &at);
    }
    HMENU menu = CreatePopupMenu();
    const bool any = ListView_GetSelectedCount(hwnd) > 0;
    AppendMenuW(menu, MF_STRING | (any ? MF_ENABLED : MF_GRAYED), kCopyCommand, menuText->c_str());
    const UINT chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, hwnd, nullptr);
    DestroyMenu(menu);
    if (chosen == kCopyCommand) PutOnClipboard(hwnd, SelectedRows(hwnd));
    return 0;
  }
  if (message == WM_NCDESTROY) RemoveWindowSubclass(hwnd, CopyingListProc, kCopySubclass);
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

// What a screen reader says for a window: annotated through the system's
// accessibility services, which answer for the window from then on.
void Annotate(HWND hwnd, const MSAAPROPID& property, std::string_view text) {
  static IAccPropServices* const services = [] {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    void* s = nullptr;
    if (FAILED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices, &s))) {
      return static_cast<IAccPropServices*>(nullptr);
    }
    return static_cast<IAccPropServices*>(s);
  }();
  if (services) services->SetHwndPropStr(hwnd, OBJID_CLIENT, CHILDID_SELF, property, Wide(text).c_str());
}

}  // namespace

std::wstring Wide(std::string_view utf8) {
  if (auto wide = win32::WideFromUtf8(utf8)) return *wide;
  // Bytes that are no UTF-8 show as replacement characters, never as nothing.
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(std::max(n, 0)), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
}

std::string Utf8(std::wstring_view wide) { return win32::Utf8FromWide(wide); }

std::string WindowText(HWND hwnd) {
  const int length = GetWindowTextLengthW(hwnd);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int got = GetWindowTextW(hwnd, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(std::max(got, 0)));
  return Utf8(text);
}

// The dialog.

CLayoutDialog::CLayoutDialog(const layout::Layout& layout) : m_layout(layout), m_peer(std::make_unique<Peer>(*this)) {}

CLayoutDialog::~CLayoutDialog() = default;

CSize CLayoutDialog::LayoutSize() const {
  // In the units of the dialog font as the system has it: 6 x 12 pixels for
  // 宋体 itself, others where another font stands in for it.
  if (!m_peer->m_hwnd) return CSize{DuToPxX(m_layout.width), DuToPxY(m_layout.height)};
  RECT r{0, 0, m_layout.width, m_layout.height};
  MapDialogRect(m_peer->m_hwnd, &r);
  return CSize{r.right, r.bottom};
}

CLayoutDialog& CLayoutDialog::GetTopLevel() {
  CLayoutDialog* dlg = this;
  while (dlg->m_pParent) dlg = dlg->m_pParent;
  return *dlg;
}

bool CLayoutDialog::Create(CLayoutDialog& parent) {
  m_pParent = &parent;
  // A page is a pop-up owned by its window, which keeps it under its tab strip.
  return m_peer->Build(parent.GetPeer().m_hwnd, Peer::Role::Page);
}

bool CLayoutDialog::CreatePopup(CLayoutDialog* owner) {
  m_pParent = owner;
  return m_peer->Build(owner ? owner->GetPeer().m_hwnd : nullptr, Peer::Role::Popup);
}

bool CLayoutDialog::CreateTopLevelWindow() { return m_peer->Build(nullptr, Peer::Role::TopLevel); }

bool CLayoutDialog::HasControl(int id) const { return m_peer->m_byId.count(id) != 0; }

std::string CLayoutDialog::GetItemText(int id) const {
  const Peer::Item& item = m_peer->Control(id);
  switch (item.control->kind) {
    case Kind::Edit:
    case Kind::Label:
    case Kind::PushButton:
    case Kind::CheckBox: return WindowText(item.hwnd);
    case Kind::DropDownList: {
      const LRESULT sel = SendMessageW(item.hwnd, CB_GETCURSEL, 0, 0);
      if (sel == CB_ERR) return {};
      const LRESULT length = SendMessageW(item.hwnd, CB_GETLBTEXTLEN, sel, 0);
      std::wstring text(static_cast<std::size_t>(std::max<LRESULT>(length, 0)) + 1, L'\0');
      SendMessageW(item.hwnd, CB_GETLBTEXT, sel, reinterpret_cast<LPARAM>(text.data()));
      text.resize(static_cast<std::size_t>(std::max<LRESULT>(length, 0)));
      return Utf8(text);
    }
    default: m_peer->WrongKind(id, "control with a text");
  }
}

void CLayoutDialog::SetItemText(int id, std::string_view text) {
  const Peer::Item& item = m_peer->Control(id);
  switch (item.control->kind) {
    case Kind::Edit:
    case Kind::Label:
    case Kind::PushButton:
    case Kind::CheckBox:
      // Setting the text it has already is no change to report.
      if (WindowText(item.hwnd) == text) return;
      ::SetWindowTextW(item.hwnd, Wide(text).c_str());
      return;
    default: m_peer->WrongKind(id, "control with a text");
  }
}

void CLayoutDialog::EnableItem(int id, bool enable) {
  const HWND hwnd = m_peer->Hwnd(id);
  // A control that loses its power while it has the keyboard hands it on,
  // as the dialog manager does, so the window keeps a focus.
  if (!enable && GetFocus() == hwnd) SendMessageW(m_peer->m_hwnd, WM_NEXTDLGCTL, 0, FALSE);
  ::EnableWindow(hwnd, enable);
}

bool CLayoutDialog::IsItemEnabled(int id) const { return ::IsWindowEnabled(m_peer->Hwnd(id)) != FALSE; }

void CLayoutDialog::GotoDlgCtrl(int id) {
  SendMessageW(m_peer->m_hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(m_peer->Hwnd(id)), TRUE);
}

bool CLayoutDialog::IsChecked(int id) const {
  return SendMessageW(m_peer->HwndOf(id, Kind::CheckBox, "check box"), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void CLayoutDialog::SetChecked(int id, bool checked) {
  SendMessageW(m_peer->HwndOf(id, Kind::CheckBox, "check box"), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

int CLayoutDialog::GetCurSel(int id) const {
  const Peer::Item& item = m_peer->Control(id);
  if (item.control->kind == Kind::DropDownList) return static_cast<int>(SendMessageW(item.hwnd, CB_GETCURSEL, 0, 0));
  if (item.control->kind == Kind::TabStrip) return TabCtrl_GetCurSel(item.hwnd);
  m_peer->WrongKind(id, "list or tab strip");
}

void CLayoutDialog::SetCurSel(int id, int index) {
  const Peer::Item& item = m_peer->Control(id);
  const int before = GetCurSel(id);
  if (item.control->kind == Kind::DropDownList) SendMessageW(item.hwnd, CB_SETCURSEL, index, 0);
  else TabCtrl_SetCurSel(item.hwnd, index);
  // The controls tell only of a user's choice; the program's own is a
  // change too.
  if (GetCurSel(id) != before) m_peer->Notify(id, true);
}

void CLayoutDialog::InsertTab(int id, int index, std::string_view text, int iconResource, int drawnSize) {
  const HWND tabs = m_peer->HwndOf(id, Kind::TabStrip, "tab strip");
  HIMAGELIST& images = m_peer->m_tabImages[id];
  if (!images) {
    // 16 x 16 and masked, with no room kept in advance.
    images = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 0, 1);
    TabCtrl_SetImageList(tabs, images);
  }
  int image = -1;
  if (HICON icon = LoadIconResource(iconResource, drawnSize > 0 ? drawnSize : 16)) {
    image = ImageList_AddIcon(images, icon);
    DestroyIcon(icon);
  }
  std::wstring wide = Wide(text);
  TCITEMW item{};
  item.mask = TCIF_TEXT | TCIF_IMAGE;
  item.pszText = wide.data();
  item.iImage = image;
  SendMessageW(tabs, TCM_INSERTITEMW, index, reinterpret_cast<LPARAM>(&item));
}

void CLayoutDialog::SetProgressRange(int id, int upper) {
  SendMessageW(m_peer->HwndOf(id, Kind::ProgressBar, "progress bar"), PBM_SETRANGE32, 0, upper);
}

void CLayoutDialog::SetProgressPos(int id, int pos) {
  SendMessageW(m_peer->HwndOf(id, Kind::ProgressBar, "progress bar"), PBM_SETPOS, pos, 0);
}

int CLayoutDialog::GetProgressUpper(int id) const {
  return static_cast<int>(SendMessageW(m_peer->HwndOf(id, Kind::ProgressBar, "progress bar"), PBM_GETRANGE, FALSE, 0));
}

void CLayoutDialog::InsertColumn(int id, int column, std::string_view heading, int width) {
  std::wstring text = Wide(heading);
  LVCOLUMNW col{};
  col.mask = LVCF_FMT | LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
  col.fmt = LVCFMT_LEFT;
  col.cx = width;
  col.pszText = text.data();
  col.iSubItem = column;
  SendMessageW(m_peer->HwndOf(id, Kind::ListView, "list view"), LVM_INSERTCOLUMNW, column,
               reinterpret_cast<LPARAM>(&col));
}

void CLayoutDialog::InsertRow(int id, int row, const std::vector<std::string>& cells) {
  const HWND list = m_peer->HwndOf(id, Kind::ListView, "list view");
  std::wstring first = Wide(cells.empty() ? std::string() : cells.front());
  LVITEMW item{};
  item.mask = LVIF_TEXT;
  item.iItem = row;
  item.pszText = first.data();
  const int at = static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
  for (std::size_t i = 1; i < cells.size(); ++i) {
    std::wstring text = Wide(cells[i]);
    LVITEMW sub{};
    sub.iSubItem = static_cast<int>(i);
    sub.pszText = text.data();
    SendMessageW(list, LVM_SETITEMTEXTW, at, reinterpret_cast<LPARAM>(&sub));
  }
}

void CLayoutDialog::EnableRowCopy(int id, std::string_view menuText) {
  const HWND list = m_peer->HwndOf(id, Kind::ListView, "list view");
  std::wstring& text = m_peer->m_copyMenuTexts[list];
  text = Wide(menuText);
  SetWindowSubclass(list, CopyingListProc, kCopySubclass, reinterpret_cast<DWORD_PTR>(&text));
}

void CLayoutDialog::SetAccessibleName(int id, std::string_view name) {
  const HWND hwnd = m_peer->Hwnd(id);
  m_peer->m_accessibleNames[hwnd] = std::string(name);
  Annotate(hwnd, PROPID_ACC_NAME, name);
}

void CLayoutDialog::ShowWindow(bool show) {
  // Pages and pop-ups appear without taking the keyboard from the window
  // the user is in.
  const int how = !show ? SW_HIDE : m_peer->m_role == Peer::Role::TopLevel ? SW_SHOW : SW_SHOWNOACTIVATE;
  ::ShowWindow(m_peer->m_hwnd, how);
  if (show && m_peer->m_role != Peer::Role::TopLevel) BringToTop();
}

bool CLayoutDialog::IsWindowVisible() const { return m_peer->m_hwnd && ::IsWindowVisible(m_peer->m_hwnd); }
void CLayoutDialog::EnableWindow(bool enable) { ::EnableWindow(m_peer->m_hwnd, enable); }
bool CLayoutDialog::IsWindowEnabled() const { return ::IsWindowEnabled(m_peer->m_hwnd) != FALSE; }
void CLayoutDialog::SetWindowText(std::string_view text) { ::SetWindowTextW(m_peer->m_hwnd, Wide(text).c_str()); }

void CLayoutDialog::SetIcon(int resource) {
  HICON big = LoadIconResource(resource, GetSystemMetrics(SM_CXICON));
  HICON small = LoadIconResource(resource, GetSystemMetrics(SM_CXSMICON));
  SendMessageW(m_peer->m_hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
  SendMessageW(m_peer->m_hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
  if (m_peer->m_bigIcon) DestroyIcon(m_peer->m_bigIcon);
  if (m_peer->m_smallIcon) DestroyIcon(m_peer->m_smallIcon);
  m_peer->m_bigIcon = big;
  m_peer->m_smallIcon = small;
}

void CLayoutDialog::SetAccessibleDescription(std::string_view text) {
  m_peer->m_accessibleDescription = std::string(text);
  Annotate(m_peer->m_hwnd, PROPID_ACC_DESCRIPTION, text);
}

void CLayoutDialog::AddAccessibleZone(const CRect& rect, std::string_view name) {
  // A window of its own that a screen reader finds by its text, that draws
  // nothing (the window paints under it) and lets every press through.
  const HWND zone =
      CreateWindowExW(WS_EX_TRANSPARENT, L"Static", Wide(name).c_str(), WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, rect.left,
                      rect.top, rect.Width(), rect.Height(), m_peer->m_hwnd, nullptr, ModuleInstance(), nullptr);
  if (zone) m_peer->m_zones.push_back(zone);
}

void CLayoutDialog::MoveWindow(CPoint topLeft) {
  POINT at{topLeft.x, topLeft.y};
  // A page is placed in its window's client area, wherever that is on the screen.
  if (m_peer->m_role == Peer::Role::Page && m_pParent) ClientToScreen(m_pParent->GetPeer().m_hwnd, &at);
  SetWindowPos(m_peer->m_hwnd, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CLayoutDialog::SetWindowSize(CSize size) {
  RECT r{0, 0, size.cx, size.cy};
  AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongPtrW(m_peer->m_hwnd, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrW(m_peer->m_hwnd, GWL_EXSTYLE)));
  SetWindowPos(m_peer->m_hwnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

CSize CLayoutDialog::GetWindowSize() const {
  RECT r{};
  GetClientRect(m_peer->m_hwnd, &r);
  return CSize{r.right - r.left, r.bottom - r.top};
}

void CLayoutDialog::CenterOnScreen() {
  const HWND owner = GetWindow(m_peer->m_hwnd, GW_OWNER);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  GetMonitorInfoW(MonitorFromWindow(owner ? owner : m_peer->m_hwnd, MONITOR_DEFAULTTOPRIMARY), &info);
  RECT r{};
  GetWindowRect(m_peer->m_hwnd, &r);
  const RECT& work = info.rcWork;
  const int x = work.left + (work.right - work.left - (r.right - r.left)) / 2;
  const int y = work.top + (work.bottom - work.top - (r.bottom - r.top)) / 2;
  SetWindowPos(m_peer->m_hwnd, HWND_TOP, x, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
}

void CLayoutDialog::BringToTop() {
  SetWindowPos(m_peer->m_hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  RaiseOwnedWindows(m_peer->m_hwnd);
}

void CLayoutDialog::Invalidate() { InvalidateRect(m_peer->m_hwnd, nullptr, TRUE); }

void CLayoutDialog::UpdateWindow() {
  RedrawWindow(m_peer->m_hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void CLayoutDialog::SetRedraw(bool redraw) {
  SendMessageW(m_peer->m_hwnd, WM_SETREDRAW, redraw, 0);
  if (redraw) Invalidate();
}

void CLayoutDialog::AcceptFileDrops() { DragAcceptFiles(m_peer->m_hwnd, TRUE); }

void CLayoutDialog::PostCall(std::function<void()> f) {
  auto* call = new std::function<void()>(std::move(f));
  m_peer->m_posted.insert(call);
  // Posted to this dialog's window: when the window goes first, the call
  // goes with it.
  if (!PostMessageW(m_peer->m_hwnd, kPostedCallMessage, 0, reinterpret_cast<LPARAM>(call))) {
    m_peer->m_posted.erase(call);
    delete call;
  }
}

void CLayoutDialog::SetTimer(int id, int ms) { ::SetTimer(m_peer->m_hwnd, static_cast<UINT_PTR>(id), ms, nullptr); }
void CLayoutDialog::KillTimer(int id) { ::KillTimer(m_peer->m_hwnd, static_cast<UINT_PTR>(id)); }

void CLayoutDialog::Close() { SendMessageW(m_peer->m_hwnd, WM_CLOSE, 0, 0); }

namespace {
BOOL CALLBACK CollectOwned(HWND w, LPARAM found) {
  reinterpret_cast<std::vector<HWND>*>(found)->push_back(w);
  return TRUE;
}
}  // namespace

// Wine stacks the X windows of an unmanaged display as they were last
// raised, whatever their owner, and tells the display nothing when its own
// order already holds: showing a window again puts it on top there.
bool UnderWine() {
  static const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
  return wine;
}

void RaiseOwnedWindows(HWND owner) {
  // The system keeps owned windows above their owner; each owned window,
  // and what it owns in turn (a page's box), goes back above.
  std::vector<HWND> windows;
  EnumThreadWindows(GetCurrentThreadId(), CollectOwned, reinterpret_cast<LPARAM>(&windows));
  for (HWND w : windows) {
    if (GetWindow(w, GW_OWNER) != owner || !::IsWindowVisible(w)) continue;
    if (UnderWine()) {
      ::ShowWindow(w, SW_HIDE);
      ::ShowWindow(w, SW_SHOWNOACTIVATE);
    } else {
      SetWindowPos(w, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    RaiseOwnedWindows(w);
  }
}

// The window behind it.

CLayoutDialog::Peer::Peer(CLayoutDialog& owner) : m_owner(owner) {}

CLayoutDialog::Peer::~Peer() {
  if (m_hwnd && IsWindow(m_hwnd)) {
    // Nothing reaches the dialog's handlers while it goes.
    SetWindowLongPtrW(m_hwnd, DWLP_USER, 0);
    DestroyWindow(m_hwnd);
  }
  for (auto* call : m_posted) delete call;
  for (auto& [id, images] : m_tabImages) ImageList_Destroy(images);
  for (HBITMAP b : m_pictures) DeleteObject(b);
  if (m_bigIcon) DestroyIcon(m_bigIcon);
  if (m_smallIcon) DestroyIcon(m_smallIcon);
}

bool CLayoutDialog::Peer::Build(HWND owner, Role role) {
  m_role = role;
  MessageWindow();
  const CTemplate tmpl = MakeTemplate(m_owner.m_layout, role);
  m_bConnected = false;
  // The dialog's own initialisation runs inside: see WM_INITDIALOG.
  const HWND hwnd =
      CreateDialogIndirectParamW(ModuleInstance(), tmpl.Get(), owner, DialogProc, reinterpret_cast<LPARAM>(this));
  if (!hwnd) throw std::runtime_error("the window could not be made");
  m_bConnected = true;
  return m_initResult;
}

void CLayoutDialog::Peer::SetUpControls() {
  // The controls were made in the layout's order, each above the last.
  std::vector<HWND> children;
  for (HWND c = GetWindow(m_hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) children.push_back(c);
  const auto& controls = m_owner.m_layout.controls;
  for (std::size_t i = 0; i < controls.size() && i < children.size(); ++i) {
    const layout::Control& c = controls[i];
    const HWND hwnd = children[i];
    m_controls.push_back(hwnd);
    if (c.id != layout::kStatic) m_byId[c.id] = Item{hwnd, &c};
    // Flat is the classic look; the visual styles would draw these raised.
    if (Has(c, layout::kFlat)) SetWindowTheme(hwnd, L"", L"");
    switch (c.kind) {
      case Kind::DropDownList:
        for (std::string_view item : c.items) {
          SendMessageW(hwnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(item).c_str()));
        }
        break;
      case Kind::ProgressBar:
        SendMessageW(hwnd, PBM_SETRANGE32, 0, 100);
        SendMessageW(hwnd, PBM_SETPOS, 0, 0);
        break;
      case Kind::ListView:
        ListView_SetExtendedListViewStyle(hwnd, LVS_EX_FULLROWSELECT | LVS_EX_LABELTIP | LVS_EX_INFOTIP);
        break;
      case Kind::Picture:
        if (c.image) {
          if (HBITMAP picture = LoadPictureResource(c.image)) {
            m_pictures.push_back(picture);
            SendMessageW(hwnd, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(picture));
          }
        }
        m_accessibleNames[hwnd] = std::string(c.text);
        Annotate(hwnd, PROPID_ACC_NAME, c.text);
        break;
      default: break;
    }
  }
}

const CLayoutDialog::Peer::Item& CLayoutDialog::Peer::Control(int id) const {
  auto it = m_byId.find(id);
  if (it == m_byId.end())
    throw std::logic_error(std::string(typeid(m_owner).name()) + ": no control " + std::to_string(id));
  return it->second;
}

HWND CLayoutDialog::Peer::HwndOf(int id, Kind kind, const char* wanted) const {
  const Item& item = Control(id);
  if (item.control->kind != kind) WrongKind(id, wanted);
  return item.hwnd;
}

void CLayoutDialog::Peer::WrongKind(int id, const char* wanted) const {
  wchar_t cls[64] = {};
  GetClassNameW(Control(id).hwnd, cls, static_cast<int>(std::size(cls)));
  throw std::logic_error(std::string(typeid(m_owner).name()) + ": control " + std::to_string(id) + " is a " +
                         Utf8(cls) + ", not a " + wanted);
}

CLayoutDialog* CLayoutDialog::Peer::DialogOf(HWND hwnd) {
  for (HWND w = hwnd; w; w = ::GetParent(w)) {
    wchar_t cls[16] = {};
    GetClassNameW(w, cls, static_cast<int>(std::size(cls)));
    if (std::wcscmp(cls, L"#32770") != 0) {
      if (!(GetWindowLongPtrW(w, GWL_STYLE) & WS_CHILD)) return nullptr;
      continue;
    }
    if (GetWindowLongPtrW(w, DWLP_DLGPROC) != reinterpret_cast<LONG_PTR>(&DialogProc)) return nullptr;
    auto* peer = reinterpret_cast<Peer*>(GetWindowLongPtrW(w, DWLP_USER));
    return peer ? &peer->m_owner : nullptr;
  }
  return nullptr;
}

void CLayoutDialog::Peer::Notify(int id, bool change) {
  if (!m_bConnected || !m_byId.count(id)) return;
  if (change) m_owner.OnChange(id);
  else m_owner.OnCommand(id);
}

void CLayoutDialog::Peer::RunPosted(std::function<void()>* call) {
  if (!m_posted.erase(call)) return;
  std::unique_ptr<std::function<void()>> owned(call);
  (*owned)();
}

bool CLayoutDialog::Peer::PreTranslateKey(const MSG& msg) {
  if (msg.message != WM_KEYDOWN) return false;
  const bool enter = msg.wParam == VK_RETURN;
  if (!enter && msg.wParam != VK_ESCAPE) return false;
  // An open drop-down list closes first.
  wchar_t cls[16] = {};
  GetClassNameW(msg.hwnd, cls, static_cast<int>(std::size(cls)));
  if (std::wcscmp(cls, L"ComboBox") == 0 && SendMessageW(msg.hwnd, CB_GETDROPPEDSTATE, 0, 0)) return false;
  if (m_role == Role::TopLevel) {
    // Escape and Enter that no page took end the run.
    m_owner.Close();
    return true;
  }
  if (enter) {
    // Enter presses the button that has the focus, else the default button
    // when it is enabled.
    const HWND focused = GetFocus();
    HWND target = nullptr;
    for (const auto& [id, item] : m_byId) {
      if (item.control->kind != Kind::PushButton) continue;
      if (item.hwnd == focused) {
        target = focused;
        break;
      }
      if (!target && (item.control->styles & layout::kDefaultButton)) target = item.hwnd;
    }
    if (target && ::IsWindowEnabled(target) && ::IsWindowVisible(target)) SendMessageW(target, BM_CLICK, 0, 0);
  }
  // Escape does nothing inside a page or a pop-up.
  return true;
}

bool CLayoutDialog::Peer::Result(LRESULT result) {
  SetWindowLongPtrW(m_hwnd, DWLP_MSGRESULT, result);
  return true;
}

void CLayoutDialog::Peer::OnDropFiles(HDROP drop) {
  // One local file is taken; more than one is no file to take.
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  std::wstring path;
  if (count == 1) {
    path.resize(DragQueryFileW(drop, 0, nullptr, 0) + 1);
    path.resize(DragQueryFileW(drop, 0, path.data(), static_cast<UINT>(path.size())));
  }
  DragFinish(drop);
  if (path.empty() || !::IsWindowEnabled(m_hwnd)) return;
  const std::string file = Utf8(path);
  if (m_owner.OnCanDropFile(file)) m_owner.OnDropFile(file);
}

namespace {

// Paints through a window's device context.
class CWin32DC : public CDC {
 public:
  explicit CWin32DC(HDC dc) : m_dc(dc) {}
  void FillSolidRect(const CRect& rect, COLORREF color) override {
    const RECT r{rect.left, rect.top, rect.right, rect.bottom};
    SetBkColor(m_dc, RGB((color >> 16) & 0xff, (color >> 8) & 0xff, color & 0xff));
    ExtTextOutW(m_dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
  }
  void StretchBitmap(const CRect& rect, const CBitmap& bitmap) override {
    const HBITMAP handle = bitmap.Native().Handle();
    if (!handle) return;
    BITMAP info{};
    GetObjectW(handle, sizeof info, &info);
    HDC memory = CreateCompatibleDC(m_dc);
    const HGDIOBJ old = SelectObject(memory, handle);
    SetStretchBltMode(m_dc, COLORONCOLOR);
    StretchBlt(m_dc, rect.left, rect.top, rect.Width(), rect.Height(), memory, 0, 0, info.bmWidth, info.bmHeight,
               SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
  }
  void DrawDialogFrame(const CRect& rect) override {
    RECT r{rect.left, rect.top, rect.right, rect.bottom};
    DrawEdge(m_dc, &r, EDGE_RAISED, BF_RECT);
  }

 private:
  HDC m_dc;
};

}  // namespace

INT_PTR CALLBACK CLayoutDialog::Peer::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* peer = reinterpret_cast<Peer*>(lParam);
    SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
    peer->m_hwnd = hwnd;
    peer->SetUpControls();
    peer->m_initResult = peer->m_owner.OnInitDialog();
    // The dialog placed the keyboard itself where it wanted it.
    return FALSE;
  }
  auto* peer = reinterpret_cast<Peer*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  if (!peer) return FALSE;
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, DWLP_USER, 0);
    peer->m_hwnd = nullptr;
    return FALSE;
  }
  return peer->OnMessage(message, wParam, lParam);
}

INT_PTR CLayoutDialog::Peer::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      const HWND from = reinterpret_cast<HWND>(lParam);
      if (!from) {
        // The dialog manager's own IDOK and IDCANCEL: Enter and Escape were
        // handled before it, and Close ends a caption window.
        if (id == IDCANCEL && m_role == Role::TopLevel) m_owner.Close();
        return TRUE;
      }
      // Control numbers are whole ints; the message carries their low word.
      for (const auto& [n, item] : m_byId) {
        if (item.hwnd != from) continue;
        const WORD code = HIWORD(wParam);
        if (item.control->kind == Kind::PushButton || item.control->kind == Kind::CheckBox) {
          // A disabled control is pressed by nobody: a click that reaches
          // it anyway (BM_CLICK is taken even then) is dropped.
          if (code == BN_CLICKED && ::IsWindowEnabled(from) && ::IsWindowEnabled(m_hwnd)) Notify(n, false);
        } else if (item.control->kind == Kind::Edit) {
          if (code == EN_CHANGE) Notify(n, true);
        } else if (item.control->kind == Kind::DropDownList) {
          if (code == CBN_SELCHANGE) Notify(n, true);
        }
        return TRUE;
      }
      (void)id;
      return FALSE;
    }
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header->code == TCN_SELCHANGE) {
        for (const auto& [n, item] : m_byId) {
          if (item.hwnd == header->hwndFrom) Notify(n, true);
        }
        return Result(0);
      }
      return FALSE;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(m_hwnd, &ps);
      CWin32DC cdc(dc);
      m_owner.OnPaint(cdc);
      EndPaint(m_hwnd, &ps);
      return TRUE;
    }
    case WM_DRAWITEM:
      // The named zones draw nothing: the window's painting shows through.
      return TRUE;
    case WM_CLOSE:
      if (!m_owner.OnClose()) return TRUE;
      ::ShowWindow(m_hwnd, SW_HIDE);
      if (m_bRunning) {
        m_bRunning = false;
        PostMessageW(m_hwnd, WM_NULL, 0, 0);
      }
      return TRUE;
    case WM_SYSCOMMAND:
      // Alt+F4 in a page is meant for the window the page lies in.
      if (m_role == Role::Page && (wParam & 0xFFF0) == SC_CLOSE) {
        m_owner.GetTopLevel().Close();
        return TRUE;
      }
      return FALSE;
    case WM_MOVE: m_owner.OnMove(); return TRUE;
    case WM_ACTIVATE:
      // After the activation is done: the system raises the window last.
      if (m_role == Role::TopLevel && LOWORD(wParam) != WA_INACTIVE) PostMessageW(m_hwnd, kRaiseOwnedMessage, 0, 0);
      return FALSE;
    case kRaiseOwnedMessage: RaiseOwnedWindows(m_hwnd); return TRUE;
    case WM_EXITSIZEMOVE:
      // Dragged by its caption: the move may have put the window on top.
      if (m_role == Role::TopLevel) RaiseOwnedWindows(m_hwnd);
      return FALSE;
    case WM_TIMER:
      if (wParam == kRaiseOwnedTimer) {
        ::KillTimer(m_hwnd, kRaiseOwnedTimer);
        RaiseOwnedWindows(m_hwnd);
        return TRUE;
      }
      m_owner.OnTimer(static_cast<int>(wParam));
      return TRUE;
    case WM_DROPFILES: OnDropFiles(reinterpret_cast<HDROP>(wParam)); return TRUE;
    case kPostedCallMessage: RunPosted(reinterpret_cast<std::function<void()>*>(lParam)); return TRUE;
    case WM_NCHITTEST: {
      if (m_role != Role::TopLevel) return FALSE;
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ScreenToClient(m_hwnd, &p);
      RECT client{};
      GetClientRect(m_hwnd, &client);
      if (!PtInRect(&client, p)) return FALSE;
      if (m_owner.OnNcHitTest(CPoint{p.x, p.y}) == Hit::Caption) return Result(HTCAPTION);
      return FALSE;
    }
    case WM_NCLBUTTONDOWN: {
      if (m_role != Role::TopLevel || wParam != HTCAPTION) return FALSE;
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ScreenToClient(m_hwnd, &p);
      m_owner.OnNcLButtonDown(CPoint{p.x, p.y});
      // Minimized or closed by the press: nothing is left to drag.
      if (!::IsWindowVisible(m_hwnd) || IsIconic(m_hwnd)) return TRUE;
      return FALSE;
    }
    case WM_LBUTTONDOWN:
      // A press in the client area that no control took is consumed.
      return TRUE;
    default: return FALSE;
  }
}

}  // namespace fendrill::ui
