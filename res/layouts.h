// Fendrill's dialog layouts, in the window layer's schema, and the numbers
// of its pictures.
#pragma once

#include <string_view>

#include "layout.h"
#include "ui_texts.h"

namespace fendrill::layouts {

using namespace ::fendrill::ui::layout;

// Resource numbers of the pictures.
inline constexpr int kAppIcon = 131;
// These numbers must match the resources built into the program; a picture is found by its number,
// so nothing here would show a mismatch at compile time.
inline constexpr int kSplitIcon = 132;
inline constexpr int kMergeIcon = 133;
inline constexpr int kLogIcon = 154;
inline constexpr int kAboutIcon = 145;
// The about page's picture control refers to it through .image. IconDrawnSize answers 0 for it, as
// for every number but kAboutIcon.
inline constexpr int kLogo = 161;
// The one size an icon is drawn at, 0 for any: the about icon exists only
// in its 32-pixel form.
constexpr int IconDrawnSize(int resource) { return resource == kAboutIcon ? 32 : 0; }

// The main window, layout 102.
namespace main {
// Control ids are unique within one layout, not across them: 1024 is kPath on both the split and
// the merge page, while 1027 is kCreateBatch on one and kShowProgress on the other. Take the
// constant from the namespace of the window being addressed.
inline constexpr int kBanner = 1035;
inline constexpr int kTabStrip = 1038;

// The tab strip ends at y 16 + 15 = 31 and the banner begins at 173, which leaves 142 units
// between them. The pages below are 134 high, so a taller page or a higher banner has to be
// checked against that gap.
inline constexpr Control kControls[] = {
    {.id = kTabStrip, .kind = Kind::TabStrip, .x = 3, .y = 16, .width = 260, .height = 15, .styles = kTabButtons},
    {.id = kBanner, .kind = Kind::Label, .x = 17, .y = 173, .width = 261, .height = 8, .text = texts::kBanner,
     .styles = kCentered | kNoWordWrap},
};
// Turns a repeated id into a compile error instead of a lookup that finds the wrong control.
// Controls that set no id do not count as repeats, as the split page's many plain labels show.
static_assert(HasUniqueIds(kControls));
}  // namespace main
inline constexpr Layout kMain{.width = 298, .height = 184, .controls = main::kControls};

// The split page, layout 136.
namespace split {
inline constexpr int kPath = 1024;
inline constexpr int kBrowse = 1025;
inline constexpr int kCreateBatch = 1027;
inline constexpr int kSourceSize = 1028;
inline constexpr int kPieceSize = 1029;
inline constexpr int kUnit = 1030;
inline constexpr int kExpectedCount = 1031;
inline constexpr int kStart = 1032;
// The merge page's control of the same name is 1027, and 1033 is also the bar in the progress
// window, so this number says nothing without its layout.
inline constexpr int kShowProgress = 1033;
// Fills y 26 to 35, between the browse button's bottom at 21 and the start button's top at 39, and
// ends at x 206 + 78 = 284, in line with both.
inline constexpr int kCreateRecovery = 1034;

// The order here is the order in the list: KB is index 0, MB 1 and bytes 2. Code that works from
// the selected index depends on it, so a new unit belongs at the end.
inline constexpr std::string_view kUnitItems[] = {texts::kUnitKB, texts::kUnitMB, texts::kUnitByte};

inline constexpr Control kControls[] = {
    {.kind = Kind::Label, .x = 7, .y = 9, .width = 34, .height = 9, .text = texts::kSplitChooseFile,
     .styles = kSingleLine},
    {.id = kPath, .kind = Kind::Edit, .x = 52, .y = 7, .width = 186, .height = 14,
     .styles = kReadOnly | kStaticEdge},
    {.kind = Kind::Label, .x = 7, .y = 30, .width = 42, .height = 9, .text = texts::kSplitSourceSize,
     .styles = kSingleLine},
    {.id = kSourceSize, .kind = Kind::Edit, .x = 52, .y = 28, .width = 92, .height = 14,
     .styles = kReadOnly | kRightAligned | kStaticEdge},
    {.kind = Kind::Label, .x = 146, .y = 29, .width = 11, .height = 10, .text = texts::kUnitKBLabel},
    {.kind = Kind::Label, .x = 7, .y = 50, .width = 41, .height = 9, .text = texts::kSplitPieceSize,
     .styles = kSingleLine},
    {.id = kPieceSize, .kind = Kind::Edit, .x = 51, .y = 48, .width = 61, .height = 13,
     .styles = kDigitsOnly | kRightAligned | kBorder},
    {.id = kUnit, .kind = Kind::DropDownList, .x = 113, .y = 48, .width = 30, .height = 57,
     .items = kUnitItems},
    {.kind = Kind::Label, .x = 7, .y = 70, .width = 42, .height = 9, .text = texts::kSplitPieceCount,
     .styles = kSingleLine},
    {.id = kExpectedCount, .kind = Kind::Edit, .x = 52, .y = 68, .width = 92, .height = 14,
     .styles = kReadOnly | kRightAligned | kStaticEdge},
    {.id = kStart, .kind = Kind::PushButton, .x = 212, .y = 39, .width = 72, .height = 17, .text = texts::kSplitStart,
     .styles = kDefaultButton | kFlat | kDisabled},
    {.id = kCreateBatch, .kind = Kind::CheckBox, .x = 214, .y = 77, .width = 70, .height = 9,
     .text = texts::kSplitCreateBatch, .styles = kFlat},
    {.id = kBrowse, .kind = Kind::PushButton, .x = 241, .y = 7, .width = 43, .height = 14, .text = texts::kSplitBrowse,
     .styles = kFlat},
    {.id = kShowProgress, .kind = Kind::CheckBox, .x = 213, .y = 63, .width = 60, .height = 9,
     .text = texts::kSplitShowProgress, .styles = kFlat},
    // Added in the free space between the browse and start buttons; no
    // other control moved for it.
    {.id = kCreateRecovery, .kind = Kind::CheckBox, .x = 206, .y = 26, .width = 78, .height = 9,
     .text = texts::kSplitCreateRecovery, .styles = kFlat},
    {.kind = Kind::GroupBox, .x = 7, .y = 88, .width = 277, .height = 39},
    {.kind = Kind::Label, .x = 17, .y = 98, .width = 256, .height = 25, .text = texts::kSplitHelp,
     .styles = kNoWordWrap},
};
static_assert(HasUniqueIds(kControls));
}  // namespace split
// One unit wider than the other pages: its group box ends at 7 + 277 = 284, and the margin of 7
// makes 291. Downwards, 88 + 39 + 7 gives 134.
inline constexpr Layout kSplit{.width = 291, .height = 134, .controls = split::kControls};

// The merge page, layout 137.
namespace merge {
inline constexpr int kPath = 1024;
inline constexpr int kOpen = 1025;
inline constexpr int kShowProgress = 1027;
inline constexpr int kPieceCount = 1028;
// The one edit field on this page without kReadOnly, so the user can change the name or clear it;
// the engine has a report, EmptyName, for a missing one.
inline constexpr int kMergedName = 1029;
// A KB label stands beside this field, so the number put here has to be in KB, whereas the command
// line's info gives the size in bytes.
inline constexpr int kMergedSize = 1031;
inline constexpr int kStart = 1032;

// The help label sets no kNoWordWrap and so wraps within its 261 units, while the split page's
// help relies on the line breaks in its own text. Both must stay inside their group box: here the
// label covers y 99 to 122 and the box 90 to 127.
inline constexpr Control kControls[] = {
    {.kind = Kind::Label, .x = 7, .y = 10, .width = 48, .height = 9, .text = texts::kMergeFirstPiece},
    {.id = kPath, .kind = Kind::Edit, .x = 59, .y = 8, .width = 175, .height = 14,
     .styles = kReadOnly | kStaticEdge},
    {.id = kOpen, .kind = Kind::PushButton, .x = 237, .y = 7, .width = 46, .height = 15, .text = texts::kMergeOpen,
     .styles = kFlat},
    {.kind = Kind::Label, .x = 7, .y = 31, .width = 48, .height = 9, .text = texts::kMergeFoundPieces},
    {.id = kPieceCount, .kind = Kind::Edit, .x = 59, .y = 27, .width = 78, .height = 14,
     .styles = kReadOnly | kRightAligned | kStaticEdge},
    {.kind = Kind::Label, .x = 140, .y = 30, .width = 10, .height = 9, .text = texts::kMergePiecesUnit},
    {.id = kStart, .kind = Kind::PushButton, .x = 190, .y = 59, .width = 69, .height = 19, .text = texts::kMergeStart,
     .styles = kDefaultButton | kFlat | kDisabled},
    {.kind = Kind::Label, .x = 7, .y = 51, .width = 48, .height = 9, .text = texts::kMergeMergedName},
    {.id = kMergedName, .kind = Kind::Edit, .x = 59, .y = 47, .width = 78, .height = 14, .styles = kBorder},
    {.kind = Kind::Label, .x = 7, .y = 71, .width = 48, .height = 9, .text = texts::kMergeFileSize},
    {.id = kMergedSize, .kind = Kind::Edit, .x = 59, .y = 69, .width = 78, .height = 14,
     .styles = kReadOnly | kRightAligned | kStaticEdge},
    {.kind = Kind::Label, .x = 140, .y = 71, .width = 12, .height = 11, .text = texts::kUnitKBLabel},
    {.id = kShowProgress, .kind = Kind::CheckBox, .x = 190, .y = 36, .width = 63, .height = 11,
     .text = texts::kMergeShowProgress, .styles = kFlat},
    {.kind = Kind::GroupBox, .x = 7, .y = 90, .width = 276, .height = 37},
    {.kind = Kind::Label, .x = 15, .y = 99, .width = 261, .height = 23, .text = texts::kMergeHelp},
};
static_assert(HasUniqueIds(kControls));
}  // namespace merge
inline constexpr Layout kMerge{.width = 290, .height = 134, .controls = merge::kControls};

// The about page, layout 139.
namespace about {
// No control here has an id, so none can be addressed by number; a part that is to change at run
// time needs one first.
inline constexpr Control kControls[] = {
    {.kind = Kind::Picture, .x = 6, .y = 5, .width = 133, .height = 45, .text = texts::kAccLogo,
     .styles = kSunken | kCentered, .image = kLogo},
    {.kind = Kind::Label, .x = 12, .y = 63, .width = 124, .height = 56, .text = texts::kAboutEntries,
     .styles = kNoWordWrap},
    {.kind = Kind::GroupBox, .x = 151, .y = 11, .width = 132, .height = 110, .text = texts::kAboutProductsTitle},
    {.kind = Kind::Label, .x = 160, .y = 25, .width = 111, .height = 91, .text = texts::kAboutProducts},
};
static_assert(HasUniqueIds(kControls));
}  // namespace about
inline constexpr Layout kAbout{.width = 290, .height = 134, .controls = about::kControls};

// The progress window, layout 143.
namespace progress {
inline constexpr int kBar = 1033;
inline constexpr int kText = 1034;

// The text label is 8 units high, room for a single line, so a long piece name does not get a
// second one. Its initial text stands until the first SetText replaces it.
inline constexpr Control kControls[] = {
    {.id = kText, .kind = Kind::Label, .x = 7, .y = 6, .width = 163, .height = 8, .text = texts::kProgressInitial},
    {.id = kBar, .kind = Kind::ProgressBar, .x = 7, .y = 20, .width = 173, .height = 11, .styles = kBorder},
};
static_assert(HasUniqueIds(kControls));
}  // namespace progress
inline constexpr Layout kProgress{.width = 187, .height = 44, .controls = progress::kControls};

// The log page, layout 155.
namespace log {
inline constexpr int kList = 1036;

// The layout gives the list no columns, and a report view shows no rows without them, so code must
// add them before any entry. kNoSortHeader keeps the headers from acting as buttons.
inline constexpr Control kControls[] = {
    {.id = kList, .kind = Kind::ListView, .x = 6, .y = 6, .width = 277, .height = 121,
     .styles = kReportView | kNoSortHeader | kStaticEdge},
};
static_assert(HasUniqueIds(kControls));
}  // namespace log
inline constexpr Layout kLog{.width = 290, .height = 134, .controls = log::kControls};

}  // namespace fendrill::layouts
