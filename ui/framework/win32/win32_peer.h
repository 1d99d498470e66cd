// The Win32 side of a CLayoutDialog: the dialog window made from an
// in-memory template, its controls by number, and what it hands back to the
// dialog's handlers. Only the window layer's Win32 back end and its tests
// include this.
#pragma once

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

// The system's headers name their A/W pairs by macros; the window layer's
// own SetWindowText keeps its name. The system's is called SetWindowTextW.
#undef SetWindowText

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "dc.h"
#include "layout_dialog.h"

namespace fendrill::ui {

// Window text: UTF-8 inside, UTF-16 at the W calls.
std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);
// The text of any window, as WM_GETTEXT gives it.
std::string WindowText(HWND hwnd);

struct CBitmap::Impl {
  // Shared between copies; deleted with the last of them.
  std::shared_ptr<std::remove_pointer_t<HBITMAP>> bitmap;
  HBITMAP Handle() const { return bitmap.get(); }
};

struct CLayoutDialog::Peer {
  enum class Role { None, Page, Popup, TopLevel };

  explicit Peer(CLayoutDialog& owner);
  ~Peer();

  // Makes the dialog and its controls from the layout, then runs
  // OnInitDialog; the controls reach the dialog's handlers only afterwards.
  bool Build(HWND owner, Role role);

  struct Item {
    HWND hwnd = nullptr;
    const layout::Control* control = nullptr;
  };
  // The control of that number, of the kind a call needs; a number the
  // layout does not hold, or another kind, is a fault in the program: it
  // throws std::logic_error.
  const Item& Control(int id) const;
  HWND Hwnd(int id) const { return Control(id).hwnd; }
  HWND HwndOf(int id, layout::Kind kind, const char* wanted) const;
  [[noreturn]] void WrongKind(int id, const char* wanted) const;

  // The dialog a window belongs to (itself, or one of its controls), or
  // nullptr for a window of none of ours.
  static CLayoutDialog* DialogOf(HWND hwnd);
  // The dialog's keyboard for Enter and Escape, before the dialog manager
  // sees them; true when the key was taken.
  bool PreTranslateKey(const MSG& msg);

  void RunPosted(std::function<void()>* call);
  void Notify(int id, bool change);

  CLayoutDialog& m_owner;
  HWND m_hwnd = nullptr;
  Role m_role = Role::None;
  std::map<int, Item> m_byId;
  // The controls in keyboard order, as the layout lists them.
  std::vector<HWND> m_controls;
  // Painted parts named for a screen reader: windows that take no input.
  std::vector<HWND> m_zones;
  std::map<int, HIMAGELIST> m_tabImages;
  std::vector<HBITMAP> m_pictures;
  std::map<HWND, std::string> m_accessibleNames;
  std::string m_accessibleDescription;
  std::map<HWND, std::wstring> m_copyMenuTexts;
  HICON m_bigIcon = nullptr, m_smallIcon = nullptr;
  // Set once OnInitDialog has returned.
  bool m_bConnected = false;
  bool m_initResult = false;
  // While a caption window's modal run lasts.
  bool m_bRunning = false;
  std::set<std::function<void()>*> m_posted;

  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void SetUpControls();
  void OnDropFiles(HDROP drop);
  bool Result(LRESULT result);
};

// Messages of the window layer's own.
inline constexpr UINT kPostedCallMessage = WM_APP + 0x101;
inline constexpr UINT kRaiseOwnedMessage = WM_APP + 0x102;
// A timer of the layer's own, beyond the numbers the dialogs use.
inline constexpr UINT_PTR kRaiseOwnedTimer = 0x7FFF0101;
// Whether the program runs under Wine, whose display stacks windows its own way.
bool UnderWine();

// The loop's handling of one message: the Escape hook, each dialog's Enter
// and Escape, the dialog manager's keyboard, then the window's own procedure.
void DispatchLoopMessage(MSG& msg);
// Puts the visible windows `owner` owns above it.
void RaiseOwnedWindows(HWND owner);
// The program's module, whose resources hold the pictures.
HINSTANCE ModuleInstance();
// The pictures compiled in: an icon at a size, a bitmap laid on the dialog
// colour where it is transparent.
HICON LoadIconResource(int resource, int size);
HBITMAP LoadPictureResource(int resource);
// The helper window that carries calls to the window's thread.
HWND MessageWindow();

// For tests: the windows behind a dialog.
inline HWND Win32Window(const CLayoutDialog& dlg) { return dlg.GetPeer().m_hwnd; }
inline HWND Win32Control(const CLayoutDialog& dlg, int id) { return dlg.GetPeer().Hwnd(id); }
inline const std::vector<HWND>& Win32Controls(const CLayoutDialog& dlg) { return dlg.GetPeer().m_controls; }
inline HBITMAP Win32Bitmap(const CBitmap& bitmap) { return bitmap.Native().Handle(); }

}  // namespace fendrill::ui
