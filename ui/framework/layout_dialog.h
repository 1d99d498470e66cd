// A window built from a declarative layout: its controls are made, placed in
// pixels from dialog units, styled and ordered for the keyboard as the layout
// says, and reached afterwards by their numbers. What happens to the window
// and its controls comes back as On… handlers.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dc.h"
#include "geometry.h"
#include "layout.h"

namespace fendrill::ui {

class CLayoutDialog {
 public:
  explicit CLayoutDialog(const layout::Layout& layout);
  virtual ~CLayoutDialog();
  CLayoutDialog(const CLayoutDialog&) = delete;
  CLayoutDialog& operator=(const CLayoutDialog&) = delete;

  // A page: a child window of `parent`, hidden until shown. Makes the
  // controls, then runs OnInitDialog.
  bool Create(CLayoutDialog& parent);
  // A pop-up window of its own, framed, with no title bar and no taskbar
  // entry, that stays above its owner (if any); hidden until shown.
  bool CreatePopup(CLayoutDialog* owner);

  const layout::Layout& Layout() const { return m_layout; }
  // The layout's size in pixels.
  CSize LayoutSize() const;
  CLayoutDialog* GetParent() const { return m_pParent; }
  // The top-level window this one lies in (itself for a top-level one).
  CLayoutDialog& GetTopLevel();

  // Controls, by number. A number the layout does not hold, or a control
  // of another kind than the call needs, is a fault in the program: it
  // throws std::logic_error.
  bool HasControl(int id) const;
  // Edit fields, labels, buttons, check boxes; a list's current item.
  std::string GetItemText(int id) const;
  void SetItemText(int id, std::string_view text);
  void EnableItem(int id, bool enable);
  bool IsItemEnabled(int id) const;
  void GotoDlgCtrl(int id);
  bool IsChecked(int id) const;
  void SetChecked(int id, bool checked);
  // Drop-down lists and tab strips.
  int GetCurSel(int id) const;
  void SetCurSel(int id, int index);
  // A tab with its text and a 16 x 16 picture (a resource drawn at
  // `drawnSize`, 0 for any size).
  void InsertTab(int id, int index, std::string_view text, int iconResource, int drawnSize);
  // Progress bars: the range 0 ... upper and the position in it.
  void SetProgressRange(int id, int upper);
  void SetProgressPos(int id, int pos);
  int GetProgressUpper(int id) const;
  // List views: columns, rows appended at `row`, and 复制 (a context menu
  // entry and Ctrl+C) putting the selected rows on the clipboard.
  void InsertColumn(int id, int column, std::string_view heading, int width);
  void InsertRow(int id, int row, const std::vector<std::string>& cells);
  void EnableRowCopy(int id, std::string_view menuText);
  // What a screen reader says for the control.
  void SetAccessibleName(int id, std::string_view name);

  // The window.
  void ShowWindow(bool show);
  bool IsWindowVisible() const;
  void EnableWindow(bool enable);
  bool IsWindowEnabled() const;
  void SetWindowText(std::string_view text);
  void SetIcon(int resource);
  void SetAccessibleDescription(std::string_view text);
  // A named zone of the window that takes no input: what a screen reader
  // says for a painted part.
  void AddAccessibleZone(const CRect& rect, std::string_view name);
  void MoveWindow(CPoint topLeft);
  void SetWindowSize(CSize size);
  CSize GetWindowSize() const;
  // Centred in the work area of the screen its owner is on, and on top.
  void CenterOnScreen();
  void BringToTop();
  // Paints later / now; while redraw is off nothing is painted.
  void Invalidate();
  void UpdateWindow();
  void SetRedraw(bool redraw);
  // Files dropped on the window are offered to OnCanDropFile and OnDropFile.
  void AcceptFileDrops();
  // Runs `f` on the window's thread once the current handler has returned.
  void PostCall(std::function<void()> f);
  // OnTimer(id) every `ms` milliseconds until KillTimer.
  void SetTimer(int id, int ms);
  void KillTimer(int id);
  // Asks the window to close: OnClose decides.
  void Close();

  // The back end's window.
  struct Peer;
  Peer& GetPeer() const { return *m_peer; }

 protected:
  enum class Hit { Client, Caption };

  virtual bool OnInitDialog() { return true; }
  // A button was pressed, a check box toggled.
  virtual void OnCommand(int id) { (void)id; }
  // An edit field's text, a list's or a tab strip's selection changed.
  virtual void OnChange(int id) { (void)id; }
  // Paints the window under its controls.
  virtual void OnPaint(CDC& dc) { (void)dc; }
  // False keeps the window open.
  virtual bool OnClose() { return true; }
  virtual void OnMove() {}
  virtual void OnTimer(int id) { (void)id; }
  virtual bool OnCanDropFile(const std::string& path) {
    (void)path;
    return false;
  }
  virtual void OnDropFile(const std::string& path) { (void)path; }
  // Where a press lands in a top-level window without a title bar, in
  // client coordinates, and a press on its caption before it is dragged.
  virtual Hit OnNcHitTest(CPoint client) {
    (void)client;
    return Hit::Client;
  }
  virtual void OnNcLButtonDown(CPoint client) { (void)client; }

  // Top-level windows (CCaptionWindow).
  bool CreateTopLevelWindow();

 private:
  friend struct Peer;
  const layout::Layout& m_layout;
  CLayoutDialog* m_pParent = nullptr;
  std::unique_ptr<Peer> m_peer;
};

}  // namespace fendrill::ui
