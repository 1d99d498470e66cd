// Texts of the piece engine and the operation log, in UTF-8. The name file
// and the self-merge file carry names in GBK where possible; these texts are
// only ever shown to the user or written to a terminal.
#pragma once

#include <string>
#include <string_view>

namespace fendrill::texts {

inline constexpr std::string_view kAppCaption = "Fendrill";

// Piece set naming.
inline constexpr std::string_view kPiecesFolderSuffix = "子文件";
inline constexpr std::string_view kNameFileExtension = ".duv";
inline constexpr std::string_view kSelfMergeExtension = ".bat";
inline constexpr std::string_view kManifestExtension = ".sha256";

// Split.
inline constexpr std::string_view kSplitSizeZero = "子文件大小不能为0";
inline constexpr std::string_view kSplitPieceLarger = "子文件比原文件大，将不做切割";
inline constexpr std::string_view kSplitTooManyPieces = "子文件太小，子文件总数应少于1000";
inline constexpr std::string_view kSplitProgressStart = "正在分割...";
inline constexpr std::string_view kSplitProgressPiece = "正在分割生成 ";
inline constexpr std::string_view kSplitProgressRecovery = "正在生成恢复文件...";
inline constexpr std::string_view kSplitSucceeded = "分割成功";
inline constexpr std::string_view kSplitFailed = "分割未成功";
inline constexpr std::string_view kSelfMergeUnsafeName =
    "文件名中含有双引号或控制字符，命令解释器无法正确处理，未创建自合并文件。"
    "请使用本程序合并子文件。";

inline constexpr std::string_view kSelfMergeTooLong =
    "子文件太多，合并命令超过命令解释器的8191个字符限制，未创建自合并文件。"
    "请使用本程序合并子文件。";

// Operation log.
inline constexpr std::string_view kLogTimeFormat = "%4d年%02d月%02d日%02d:%02d:%02d";
inline constexpr std::string_view kLogSplitPrefix = "分割";
inline constexpr std::string_view kLogSplitMiddle = "\t生成子文件";
inline constexpr std::string_view kLogSplitSuffix = "个";
inline constexpr std::string_view kLogMergePrefix = "合并";
inline constexpr std::string_view kLogMergeMiddle = ".001等文件";
inline constexpr std::string_view kLogMergeSuffix = "\t生成文件";

// An operation the user stopped; shared by the window and the terminal.
inline constexpr std::string_view kStoppedNothingLeft = "已停止，没有留下任何文件。";

// The file layer's error, as the front ends show it.
inline constexpr std::string_view kFileErrorHeading = "文件操作失败：";
inline constexpr std::string_view kFileErrorReasonLead = "原因：";

// The reasons for the file faults a user meets, in the order of the engine's
// FileFault. The first, Other, is worded by the system's own text instead.
inline constexpr std::string_view kFaultTexts[] = {
    "",
    "文件或目录不存在",
    "没有访问权限",
    "操作不被允许",
    "磁盘空间不足",
    "超出磁盘配额",
    "文件系统为只读",
    "已存在同名文件",
    "这是一个目录",
    "路径中的某一级不是目录",
    "文件名太长",
    "输入输出错误",
    "文件太大",
    "打开的文件太多",
    "文件正被其他程序使用",
    "文件没有打开",
    "内存不足",
    "参数无效",
    "路径中有符号链接",
    "不是普通文件（符号链接、管道、设备或文件夹）",
};

// Discovery and merge.
inline constexpr std::string_view kCannotOpenFile = "无法打开文件";
inline constexpr std::string_view kMergeEmptyName = "请输入合并后文件名";
inline constexpr std::string_view kMergeReplacePrefix = "文件";
inline constexpr std::string_view kMergeReplaceSuffix = "已存在，要覆盖吗";
// The first piece is no longer held (a merge ended on an error): the set must
// be opened again before it can be joined.
inline constexpr std::string_view kMergeOpenAgain = "这组子文件已不再打开，请重新打开第一个子文件后再合并。";
inline constexpr std::string_view kMergeProgressStart = "正在合并";
inline constexpr std::string_view kMergeProgressPiece = "正在合并 ";
inline constexpr std::string_view kMergeSucceeded = "合并成功";
// After the outcome of a merge of a set that had no checksum file: in the
// window a line of the log, in the terminal a line on standard error.
inline constexpr std::string_view kMergeUnchecked = "这组子文件没有校验文件，合并结果未经核对。";
inline constexpr std::string_view kMergeFailed = "合并未成功";
// A piece whose length does not fit the set: named between the two parts.
inline constexpr std::string_view kMergeMismatchPrefix = "子文件";
inline constexpr std::string_view kMergeMismatchSuffix =
    "的大小与这组子文件不符：子文件不完整，或混入了另一次分割的子文件。未进行合并。";
// Checks of the set on disk, before anything is written.
inline constexpr std::string_view kSetBeingWritten = "这组子文件正在被写入，请等分割结束后再试。";
inline constexpr std::string_view kSetBeingRead = "这组子文件正在被读取（合并或核对），请等它结束后再试。";
inline constexpr std::string_view kSetInterrupted =
    "这组子文件不完整：上一次分割没有完成。请重新分割原文件。";
inline constexpr std::string_view kSetMissingPrefix = "这组子文件不完整：缺少子文件";
inline constexpr std::string_view kSetMissingSuffix = "。未进行合并。";
inline constexpr std::string_view kSetNotRegularPrefix = "";
inline constexpr std::string_view kSetNotRegularSuffix =
    "不是普通文件（符号链接、管道、设备或文件夹），这组子文件不能使用。未进行合并。";
// A name the split of the set writes under while it places the set.
inline constexpr std::string_view kMergeOutputReserved =
    "这个文件名留给分割时的临时文件使用，请换一个文件名。";
inline constexpr std::string_view kMergeOutputInSet =
    "合并后的文件不能是这组子文件中的一个，请换一个文件名。";
inline constexpr std::string_view kManifestUnreadable =
    "校验文件无法读取或格式不对，这组子文件不能核对。";
// A piece whose bytes do not match the set's checksum file.
inline constexpr std::string_view kHashMismatchPrefix = "子文件";
inline constexpr std::string_view kHashMismatchSuffix =
    "的内容与校验值不符：子文件已损坏，或混入了另一次分割的子文件。";
inline constexpr std::string_view kVerifyNoManifest = "这组子文件没有校验文件，无法核对。";
inline constexpr std::string_view kVerifySucceeded = "核对成功：所有子文件与校验值相符";

// Bytes copied differ from the pieces' lengths: a piece changed meanwhile.
inline constexpr std::string_view kMergeChangedDuring =
    "合并期间有子文件被改动，合并结果已丢弃。";
// The same, when the bytes went to standard output as they were copied.
inline constexpr std::string_view kMergeChangedDuringStream =
    "合并期间有子文件被改动：已经写到标准输出的内容不是原文件。";
// Follows a checksum mismatch when the bytes already went to standard output.
inline constexpr std::string_view kMergeStreamNotOriginal = "已经写到标准输出的内容不是原文件。";
// An output name taken by a device, a FIFO or a link to one, or in /dev.
inline constexpr std::string_view kMergeNotRegularOutput = "不是普通文件，不能替换";
// Recovery files (PAR2). Piece names are joined with kPieceListSeparator.
inline constexpr std::string_view kPieceListSeparator = "、";
inline constexpr std::string_view kSplitNoRecovery =
    "这组子文件无法生成这种恢复文件（恢复块数超出 PAR2 格式的上限），请换一个恢复数量。未进行分割。";
inline constexpr std::string_view kRepairedPrefix = "已用恢复文件修复子文件 ";
inline constexpr std::string_view kRepairedSuffix = "，这组子文件已完整。";
// "这组子文件有 N 个子文件丢失或损坏，恢复文件只能修复其中 M 个…"
inline constexpr std::string_view kTooLittleRecoveryLost = "这组子文件有 ";
inline constexpr std::string_view kTooLittleRecoveryCan = " 个子文件丢失或损坏，恢复文件只能修复其中 ";
inline constexpr std::string_view kTooLittleRecoverySuffix = " 个，无法修复。没有写入任何文件。";
// verify: "子文件 X、Y 丢失或损坏，可以用恢复文件修复。"
inline constexpr std::string_view kRepairablePrefix = "子文件 ";
inline constexpr std::string_view kRepairableSuffix = " 丢失或损坏，可以用恢复文件修复。";
// A rebuilt piece that does not match the recovery files' checksums: a file
// changed while it was read.
inline constexpr std::string_view kRepairFailed =
    "用恢复文件重建的子文件与校验值不符（修复期间可能有文件被改动），没有写入任何文件。";
inline constexpr std::string_view kNothingToRepair = "这组子文件完好，不需要修复。";
inline constexpr std::string_view kNoRecoveryFiles = "这组子文件没有可用的恢复文件，无法修复。";
// The window asks before rebuilding pieces ahead of a merge.
inline constexpr std::string_view kRepairFirstPrefix = "子文件 ";
inline constexpr std::string_view kRepairFirstSuffix = " 丢失或损坏，可以用恢复文件修复。要先修复再合并吗？";
inline constexpr std::string_view kRepairProgressStart = "正在用恢复文件修复...";

// A system library the operation needs (the one for checksums, for
// recovery files) cannot be loaded; its file name is shown with this.
inline constexpr std::string_view kLibraryUnusable = "无法载入所需的系统程序库：它没有安装，或版本不符。";

// A reason the C library has no text for in the user's language: the errno
// name and number follow.
inline constexpr std::string_view kErrnoUnknownReason = "系统错误 ";

}  // namespace fendrill::texts

namespace fendrill {
// A text as a string, to be joined with names.
inline std::string Text(std::string_view t) { return std::string(t); }
}  // namespace fendrill
