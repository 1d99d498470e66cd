// The dialog layouts: every control with its number, kind, place and size in
// dialog units, text and styles. The window layer builds widgets from these;
// no page places a widget itself. Controls are listed in keyboard order.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "ui_texts.h"

namespace fendrill::layouts {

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

enum Style : std::uint32_t {
  kNone = 0,
  kFlat = 1u << 0,
  kReadOnly = 1u << 1,
  kRightAligned = 1u << 2,
  kStaticEdge = 1u << 3,
  kBorder = 1u << 4,
  kDefaultButton = 1u << 5,
  kDisabled = 1u << 6,
  kTransparent = 1u << 7,
  kDigitsOnly = 1u << 8,
  kAutoToggle = 1u << 9,
  kNoWordWrap = 1u << 10,
  kHScroll = 1u << 11,
  kVScroll = 1u << 12,
  kCentered = 1u << 13,
  kSunken = 1u << 14,
  kReportView = 1u << 15,
  kNoSortHeader = 1u << 16,
  kTabButtons = 1u << 17,
  kSingleLine = 1u << 18,
};

// Controls that are never addressed carry this number.
inline constexpr int kStatic = -1;

struct Control {
  int id;
  Kind kind;
  int x, y, width, height;  // dialog units
  std::string_view text;
  std::uint32_t styles = kNone;
  std::span<const std::string_view> items = {};
  // A picture's resource, for Kind::Picture.
  int image = 0;
};

struct Layout {
  int id;
  int width, height;  // dialog units
  std::span<const Control> controls;
};

// Resource numbers.
inline constexpr int kMainLayout = 102;
inline constexpr int kSplitLayout = 136;
inline constexpr int kMergeLayout = 137;
inline constexpr int kAboutLayout = 139;
inline constexpr int kProgressLayout = 143;
inline constexpr int kLogLayout = 155;

inline constexpr int kAppIcon = 131;
inline constexpr int kSplitIcon = 132;
inline constexpr int kMergeIcon = 133;
inline constexpr int kLogIcon = 154;
inline constexpr int kAboutIcon = 145;
inline constexpr int kLogo = 161;

// Control numbers.
inline constexpr int kIdPath = 1024;
inline constexpr int kIdBrowse = 1025;
inline constexpr int kIdOpen = 1025;
inline constexpr int kIdCreateBatch = 1027;
inline constexpr int kIdMergeShowProgress = 1027;
inline constexpr int kIdSourceSize = 1028;
inline constexpr int kIdPieceCountFound = 1028;
inline constexpr int kIdPieceSize = 1029;
inline constexpr int kIdMergedName = 1029;
inline constexpr int kIdUnit = 1030;
inline constexpr int kIdExpectedCount = 1031;
inline constexpr int kIdMergedSize = 1031;
inline constexpr int kIdStart = 1032;
inline constexpr int kIdShowProgress = 1033;
inline constexpr int kIdProgressBar = 1033;
inline constexpr int kIdProgressText = 1034;
inline constexpr int kIdBanner = 1035;
inline constexpr int kIdLogList = 1036;
inline constexpr int kIdTabStrip = 1038;

inline constexpr Control kMainControls[] = {
    {kIdTabStrip, Kind::TabStrip, 3, 16, 260, 15, {}, kTabButtons},
    {kIdBanner, Kind::Label, 17, 173, 261, 8, texts::kBanner, kCentered | kNoWordWrap},
};
inline constexpr Layout kMain{kMainLayout, 298, 184, kMainControls};

inline constexpr std::string_view kUnitItems[] = {texts::kUnitKB, texts::kUnitMB, texts::kUnitByte};

inline constexpr Control kSplitControls[] = {
    {kStatic, Kind::Label, 7, 9, 34, 9, texts::kSplitChooseFile, kSingleLine | kTransparent},
    {kIdPath, Kind::Edit, 52, 7, 186, 14, {}, kReadOnly | kStaticEdge | kHScroll},
    {kStatic, Kind::Label, 7, 30, 42, 9, texts::kSplitSourceSize, kSingleLine},
    {kIdSourceSize, Kind::Edit, 52, 28, 92, 14, {}, kReadOnly | kRightAligned | kStaticEdge | kHScroll},
    {kStatic, Kind::Label, 146, 29, 11, 10, texts::kUnitKBLabel},
    {kStatic, Kind::Label, 7, 50, 41, 9, texts::kSplitPieceSize, kSingleLine},
    {kIdPieceSize, Kind::Edit, 51, 48, 61, 13, {}, kDigitsOnly | kRightAligned | kBorder | kHScroll},
    {kIdUnit, Kind::DropDownList, 113, 48, 30, 57, {}, kVScroll, kUnitItems},
    {kStatic, Kind::Label, 7, 70, 42, 9, texts::kSplitPieceCount, kSingleLine},
    {kIdExpectedCount, Kind::Edit, 52, 68, 92, 14, {}, kReadOnly | kRightAligned | kStaticEdge | kHScroll},
    {kIdStart, Kind::PushButton, 212, 39, 72, 17, texts::kSplitStart, kDefaultButton | kFlat | kDisabled},
    {kIdCreateBatch, Kind::CheckBox, 214, 77, 70, 9, texts::kSplitCreateBatch, kFlat | kAutoToggle | kTransparent},
    {kIdBrowse, Kind::PushButton, 241, 7, 43, 14, texts::kSplitBrowse, kFlat},
    {kIdShowProgress, Kind::CheckBox, 213, 63, 60, 9, texts::kSplitShowProgress, kFlat | kAutoToggle | kTransparent},
    {kStatic, Kind::GroupBox, 7, 88, 277, 39, {}},
    {kStatic, Kind::Label, 17, 98, 256, 25, texts::kSplitHelp, kNoWordWrap},
};
inline constexpr Layout kSplit{kSplitLayout, 291, 134, kSplitControls};

inline constexpr Control kMergeControls[] = {
    {kStatic, Kind::Label, 7, 10, 48, 9, texts::kMergeFirstPiece},
    {kIdPath, Kind::Edit, 59, 8, 175, 14, {}, kReadOnly | kStaticEdge | kHScroll},
    {kIdOpen, Kind::PushButton, 237, 7, 46, 15, texts::kMergeOpen, kFlat},
    {kStatic, Kind::Label, 7, 31, 48, 9, texts::kMergeFoundPieces},
    {kIdPieceCountFound, Kind::Edit, 59, 27, 78, 14, {}, kReadOnly | kRightAligned | kStaticEdge | kHScroll},
    {kStatic, Kind::Label, 140, 30, 10, 9, texts::kMergePiecesUnit},
    {kIdStart, Kind::PushButton, 190, 59, 69, 19, texts::kMergeStart, kDefaultButton | kFlat | kDisabled},
    {kStatic, Kind::Label, 7, 51, 48, 9, texts::kMergeMergedName},
    {kIdMergedName, Kind::Edit, 59, 47, 78, 14, {}, kBorder | kHScroll},
    {kStatic, Kind::Label, 7, 71, 48, 9, texts::kMergeFileSize},
    {kIdMergedSize, Kind::Edit, 59, 69, 78, 14, {}, kReadOnly | kRightAligned | kStaticEdge | kHScroll},
    {kStatic, Kind::Label, 140, 71, 12, 11, texts::kUnitKBLabel},
    {kIdMergeShowProgress, Kind::CheckBox, 190, 36, 63, 11, texts::kMergeShowProgress, kFlat | kAutoToggle},
    {kStatic, Kind::GroupBox, 7, 90, 276, 37, {}},
    {kStatic, Kind::Label, 15, 99, 261, 23, texts::kMergeHelp},
};
inline constexpr Layout kMerge{kMergeLayout, 290, 134, kMergeControls};

inline constexpr Control kAboutControls[] = {
    {kStatic, Kind::Picture, 6, 5, 133, 45, {}, kSunken | kCentered, {}, kLogo},
    {kStatic, Kind::Label, 12, 63, 124, 56, texts::kAboutEntries, kNoWordWrap},
    {kStatic, Kind::GroupBox, 151, 11, 132, 110, texts::kAboutProductsTitle},
    {kStatic, Kind::Label, 160, 25, 111, 91, texts::kAboutProducts},
};
inline constexpr Layout kAbout{kAboutLayout, 290, 134, kAboutControls};

inline constexpr Control kProgressControls[] = {
    {kIdProgressText, Kind::Label, 7, 6, 163, 8, texts::kProgressInitial},
    {kIdProgressBar, Kind::ProgressBar, 7, 20, 173, 11, {}, kBorder},
};
inline constexpr Layout kProgress{kProgressLayout, 187, 44, kProgressControls};

inline constexpr Control kLogControls[] = {
    {kIdLogList, Kind::ListView, 6, 6, 277, 121, {}, kReportView | kNoSortHeader | kStaticEdge},
};
inline constexpr Layout kLog{kLogLayout, 290, 134, kLogControls};

}  // namespace fendrill::layouts
