// How a dialog is described: its controls, each with its number, kind, place
// and size in dialog units, text and styles, listed in keyboard order. The
// window layer builds a dialog from such a layout; no page places a control
// itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace fendrill::ui::layout {

enum class Kind {
  Label,
  Edit,
  PushButton,
  CheckBox,
  DropDownList,
  GroupBox,
  ProgressBar,
  ListView,
  TabStrip,
  Picture,
};

// What each kind always is, and so carries no style: an edit field scrolls
// its text sideways, a check box toggles itself, a drop-down list scrolls,
// a control's background is the window's.
enum Style : std::uint32_t {
  kNone = 0,
  // A push button or check box with a one-pixel frame instead of the 3-D edge.
  kFlat = 1u << 0,
  kReadOnly = 1u << 1,
  kRightAligned = 1u << 2,
  // A sunken one-pixel edge (edit fields, lists); kBorder is a plain line.
  // A field or list with neither has no frame.
  kStaticEdge = 1u << 3,
  kBorder = 1u << 4,
  kDefaultButton = 1u << 5,
  kDisabled = 1u << 6,
  kDigitsOnly = 1u << 7,
  // Labels: lines are not wrapped at the label's width.
  kNoWordWrap = 1u << 8,
  kCentered = 1u << 9,
  // A picture in a sunken frame.
  kSunken = 1u << 10,
  // A list with columns and a header; the header's buttons do not sort.
  kReportView = 1u << 11,
  kNoSortHeader = 1u << 12,
  // Tabs drawn as buttons, the selected one pressed in; without it, tabs.
  kTabButtons = 1u << 13,
  kSingleLine = 1u << 14,
};

// Controls that are never addressed carry this number.
inline constexpr int kStatic = -1;

struct Control {
  int id = kStatic;
  Kind kind = Kind::Label;
  int x = 0, y = 0, width = 0, height = 0;  // dialog units
  std::string_view text = {};
  std::uint32_t styles = kNone;
  std::span<const std::string_view> items = {};
  // A picture's resource, for Kind::Picture; its text is what a screen
  // reader says for it.
  int image = 0;
};

struct Layout {
  int width = 0, height = 0;  // dialog units
  std::span<const Control> controls = {};
};

// True when no two controls of the layout share a number; unnumbered
// controls do not count.
consteval bool HasUniqueIds(std::span<const Control> controls) {
  for (std::size_t i = 0; i < controls.size(); ++i) {
    if (controls[i].id == kStatic) continue;
    for (std::size_t j = i + 1; j < controls.size(); ++j) {
      if (controls[j].id == controls[i].id) return false;
    }
  }
  return true;
}

}  // namespace fendrill::ui::layout
