// Message boxes: an icon, a caption (the application's title unless given),
// buttons reading 确定 / 取消. Tests answer them through a hook instead.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace fendrill::ui {

class CLayoutDialog;

enum class BoxIcon { None, Information, Exclamation, Question };
enum class BoxButtons { Ok, OkCancel };
// Withdrawn: the box was taken down (CBoxTicket::Withdraw) before anyone
// answered it.
enum class BoxAnswer { Ok, Cancel, Withdrawn };
// What a box holds while it is up: only its owner (a page's box leaves the
// tab strip and the other pages usable), or the whole top-level window its
// owner lies in.
enum class BoxHolds { Owner, TopLevel };

// Lets a box that is up be taken down by the program, as when what it asks
// about is no longer in question. One box at a time.
class CBoxTicket {
 public:
  // Takes the box down if it is up; its ShowMessageBox returns Withdrawn.
  // Later boxes shown with the ticket are not shown at all.
  void Withdraw() {
    m_bWithdrawn = true;
    if (auto takeDown = std::exchange(m_takeDown, {})) takeDown();
  }
  bool Withdrawn() const { return m_bWithdrawn; }
  // The back end's way to take its box down, while the box is up.
  void SetTakeDown(std::function<void()> takeDown) { m_takeDown = std::move(takeDown); }

 private:
  bool m_bWithdrawn = false;
  std::function<void()> m_takeDown;
};

struct BoxRequest {
  const CLayoutDialog* owner = nullptr;
  std::string text;
  std::string caption;
  BoxIcon icon = BoxIcon::None;
  BoxButtons buttons = BoxButtons::Ok;
  BoxHolds holds = BoxHolds::Owner;
  // Set when the box may be withdrawn while it is up.
  CBoxTicket* ticket = nullptr;
};

// The application's title: the base name of the program file.
std::string ApplicationTitle();

// Shows a box owned by `owner` and waits for the answer. What `holds` says
// is disabled while the box is up. The box is at least as wide as its
// caption needs. An empty caption means the application's title.
BoxAnswer ShowMessageBox(CLayoutDialog* owner, std::string_view text, std::string_view caption, BoxIcon icon,
                         BoxButtons buttons = BoxButtons::Ok, BoxHolds holds = BoxHolds::Owner,
                         CBoxTicket* ticket = nullptr);

// What the two buttons read; the application sets them once.
void SetMessageBoxButtonTexts(std::string_view ok, std::string_view cancel);

// While set, boxes are not shown: the hook gets each request and answers it.
using BoxHook = std::function<BoxAnswer(const BoxRequest&)>;
void SetMessageBoxHook(BoxHook hook);

}  // namespace fendrill::ui
