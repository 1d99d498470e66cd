// Texts of the window, in UTF-8.
#pragma once

#include <string_view>

namespace fendrill::texts {

// The window text, shown on the taskbar.
inline constexpr std::string_view kMainWindowText = "Fendrill";

// Buttons of every message box.
inline constexpr std::string_view kButtonOk = "确定";
inline constexpr std::string_view kButtonCancel = "取消";

// The four tabs, in order.
inline constexpr std::string_view kTabSplit = "分割文件";
inline constexpr std::string_view kTabMerge = "合并文件";
inline constexpr std::string_view kTabLog = "操作日志";
inline constexpr std::string_view kTabAbout = "关于本软件";

// The banner along the bottom of the main window.
inline constexpr std::string_view kBanner = ">>>>>>\tFendrill 项目  fendrill.example.org\t<<<<<<";

// Split page.
inline constexpr std::string_view kSplitChooseFile = "选择文件";
inline constexpr std::string_view kSplitBrowse = "浏览(&B)";
inline constexpr std::string_view kSplitSourceSize = "原文件大小";
inline constexpr std::string_view kUnitKBLabel = "KB";
inline constexpr std::string_view kSplitPieceSize = "子文件大小";
inline constexpr std::string_view kUnitKB = "KB";
inline constexpr std::string_view kUnitMB = "MB";
inline constexpr std::string_view kUnitByte = "BYTE";
inline constexpr std::string_view kSplitPieceCount = "子文件个数";
inline constexpr std::string_view kSplitStart = "开始分割";
inline constexpr std::string_view kSplitShowProgress = "显示分割进度";
inline constexpr std::string_view kSplitCreateBatch = "创建自合并文件";
// One recovery piece: any one lost or damaged piece can be rebuilt.
inline constexpr std::string_view kSplitCreateRecovery = "同时生成恢复文件";
inline constexpr std::string_view kSplitHelp =
    "1.分割后子文件存放在下一级目录“子文件”下\n"
    "2.子文件名与原文件相同，扩展名为001,002,...\n"
    "3.自合并文件扩展名为bat，可独立运行以恢复原文件";
inline constexpr std::string_view kSplitCannotOpenSource = "无法打开文件!";
// The memory a split copies through could not be had.
inline constexpr std::string_view kSplitNoMemory = "没有足够的内存来进行分割操作";

// Merge page.
inline constexpr std::string_view kMergeFirstPiece = "第一个子文件";
inline constexpr std::string_view kMergeOpen = "打开(&O)";
inline constexpr std::string_view kMergeFoundPieces = "共找到子文件";
inline constexpr std::string_view kMergePiecesUnit = "个";
inline constexpr std::string_view kMergeShowProgress = "显示合并进度";
inline constexpr std::string_view kMergeMergedName = "合并后文件名";
inline constexpr std::string_view kMergeStart = "开始合并";
inline constexpr std::string_view kMergeFileSize = "    文件大小";
inline constexpr std::string_view kMergeHelp =
    "1.所有子文件存放于同一目录下，打开第一个子文件(扩展名为001)，系统   会自动找到所有子文件\n"
    "2.合并后文件存放于子文件同一目录下";
// The memory a merge copies through could not be had.
inline constexpr std::string_view kMergeNoMemory = "内存不足，不能进行合并操作";
// The chooser shows only first pieces.
inline constexpr std::string_view kMergeChooserFilter = "分割子文件(*.001)";

// Progress window.
inline constexpr std::string_view kProgressInitial = "正在分割...";

// Stopping a running operation: asked on Escape or a close during the work.
inline constexpr std::string_view kAskStop = "要停止吗？已写出的文件将被删除。";

// Log page.
inline constexpr std::string_view kLogColumnTime = "时间";
inline constexpr std::string_view kLogColumnOperation = "操作";

// The log's context menu: copies the selected records, one line each.
inline constexpr std::string_view kLogCopy = "复制";

// About page.
inline constexpr std::string_view kAboutEntries =
    "作者  Fendrill 项目组\n"
    "\n"
    "版权  Fendrill 项目组，MIT 许可\n"
    "\n"
    "主页  fendrill.example.org\n"
    "\n"
    "信箱  fendrill@example.org";
inline constexpr std::string_view kAboutProductsTitle = "本项目的软件";
inline constexpr std::string_view kAboutProducts =
    "Fendrill：把一个大文件切成任意大小的子文件，需要时再合并回原文件。\n"
    "\n"
    "fendrill-cli：同样的分割与合并，在终端和脚本中使用。";

// Names a screen reader reads for what is painted rather than written.
inline constexpr std::string_view kAccCaptionStrip = "Fendrill 标题栏：按住拖动窗口，右端为最小化和关闭";
inline constexpr std::string_view kAccMinimize = "最小化";
inline constexpr std::string_view kAccClose = "关闭";
inline constexpr std::string_view kAccLogo = "Fendrill 标志";
inline constexpr std::string_view kAccProgressBar = "进度";
inline constexpr std::string_view kAccLogList = "操作日志";

// Kinds of entry in the file chooser that Qt's own Chinese translations
// leave in English, by Qt's English text.
struct QtTextFallback {
  const char* context;
  const char* english;
  std::string_view chinese;
};
inline constexpr QtTextFallback kQtTextFallbacks[] = {
    {"QAbstractFileIconProvider", "Folder", "文件夹"},
    {"QAbstractFileIconProvider", "File", "文件"},
    {"QAbstractFileIconProvider", "Drive", "驱动器"},
    {"QAbstractFileIconProvider", "Shortcut", "快捷方式"},
    {"QAbstractFileIconProvider", "Unknown", "未知"},
};

// The window program's answers on the terminal: `fendrill --version` (the
// version itself is the build's) and `fendrill --help`.
inline constexpr std::string_view kWindowVersionName = "fendrill (Fendrill) ";
inline constexpr std::string_view kVersionCopyright = "Copyright (C) 2026 The Fendrill developers";
inline constexpr std::string_view kVersionLicence = "许可证：MIT <https://opensource.org/licenses/MIT>";
inline constexpr std::string_view kWindowUsage =
    "用法：fendrill [文件]\n"
    "打开 Fendrill 的窗口：把一个文件分割成若干子文件，或把子文件合并回原文件。\n"
    "给出的文件名以 .001 结尾时打开合并页面，否则作为要分割的文件打开。\n"
    "\n"
    "  --help      显示本说明\n"
    "  --version   显示版本号\n"
    "\n"
    "在终端中分割与合并，请用 fendrill-cli（fendrill-cli --help）。\n";

// The program without a display.
inline constexpr std::string_view kNoDisplay =
    "没有图形显示 (no display): 请用  xvfb-run -a fendrill  运行，或使用  fendrill-cli --help";

}  // namespace fendrill::texts
