// Texts of fendrill-cli. Usage texts are in Chinese with the command syntax
// as it is typed.
#pragma once

#include <string_view>

namespace fendrill::texts {

// The usage texts and kCliSeeHelp spell this name out inside their own literals, so changing it
// here alone leaves them showing the old one.
inline constexpr std::string_view kCliProgramName = "fendrill-cli";
// --version: "fendrill-cli (Fendrill) <version>", then these two lines.
inline constexpr std::string_view kCliPackageName = "Fendrill";
// This and the licence line carry their own newline, unlike the error texts further down, which
// end where an argument or the line's end is to follow.
inline constexpr std::string_view kCliCopyright = "Copyright (C) 2026 The Fendrill developers\n";
inline constexpr std::string_view kCliLicense = "许可证: MIT <https://opensource.org/licenses/MIT>。本程序不提供任何担保。\n";

// Adjacent literals join into one text, so a row that loses its \n runs into the next. The exit
// statuses are described again in the commands' own usage texts and must stay in step with them.
// Ctrl-C sends SIGINT, number 2, hence 128 + 2 = 130.
inline constexpr std::string_view kCliUsage =
    "用法: fendrill-cli <命令> [选项] [参数]\n"
    "\n"
    "把一个文件切成编号的子文件 (name.001, name.002, ...)，或把子文件合并回原文件。\n"
    "\n"
    "命令:\n"
    "  split [选项] FILE SIZE          分割 FILE，每个子文件 SIZE 大小\n"
    "  split [选项] --name NAME - SIZE 分割从标准输入读到的数据\n"
    "  info FIRST_PIECE                显示一组子文件的情况\n"
    "  merge [选项] FIRST_PIECE        合并一组子文件\n"
    "  verify FIRST_PIECE              按校验文件 (.sha256) 核对一组子文件\n"
    "\n"
    "  --help      显示本说明；fendrill-cli <命令> --help 显示该命令的说明\n"
    "  --version   显示版本号\n"
    "\n"
    "选项可写成 --选项=值 或 --选项 值；-- 之后的参数都不再当作选项。\n"
    "\n"
    "退出状态: 0 成功; 1 被检查拒绝或取消; 2 用法错误; 3 文件操作失败 (包括写标准输出失败);\n"
    "          4 操作完成但结果不对 (分割未成功 / 合并未成功);\n"
    "          128+N 被信号 N 停止 (Ctrl-C 为 130)，已写出的文件全部删除\n";

// The lower limit for G follows from 1 GB being 1024 MB: 2097151 x 1024 = 2147482624 still fits
// under 2147483647, while 2097152 x 1024 = 2147483648 is one past it. kCliSizeTooLarge states the
// same two limits, so both texts change together.
inline constexpr std::string_view kCliSplitUsage =
    "用法: fendrill-cli split [选项] FILE SIZE\n"
    "      fendrill-cli split [选项] --name NAME - SIZE\n"
    "\n"
    "把 FILE 切成大小为 SIZE 的子文件，放在 FILE 旁边的文件夹 “FILE子文件” 中:\n"
    "子文件 FILE.001, FILE.002, ...，名字文件 FILE.duv，以及 (用 --batch 时)\n"
    "自合并文件 FILE.bat，在 Windows 上不用本程序即可恢复原文件；校验文件 FILE.sha256\n"
    "记下每个子文件的 SHA-256 (sha256sum -c 可以核对)。全部写完后子文件才出现。\n"
    "FILE 为 - 时从标准输入读到结束为止，这组子文件以 NAME 为标题，文件夹\n"
    "“NAME子文件” 建在当前目录中；事先不知道总大小，所以不检查子文件个数。\n"
    "\n"
    "SIZE   整数加单位，不分大小写: B 或 BYTE (字节)；K、KB 或 KiB (1024 字节)；\n"
    "       M、MB 或 MiB (1024 KB)；G、GB 或 GiB (1024 MB)。\n"
    "       例如 700MB、4G、64KiB、1000B；只写数字时单位为字节，4096 即 4096 字节。\n"
    "       数字最大 2147483647 (G 时最大 2097151)；子文件总数应少于 1000。\n"
    "\n"
    "选项:\n"
    "  -d, --output-dir=DIR   在 DIR 中建立子文件文件夹\n"
    "      --name=NAME        从标准输入分割时这组子文件的标题\n"
    "      --batch            同时创建自合并文件 (.bat)\n"
    "      --no-checksum      不创建校验文件 (.sha256)。在 XFS、btrfs 等共享数据块的\n"
    "                         文件系统上，子文件大小是块大小 (通常 4KB) 的整数倍时，\n"
    "                         这样分割、合并都几乎立即完成\n"
    "      --quiet            不显示进度；成功时什么也不输出，出错时仍在标准错误上说明\n"
    "      --help             显示本说明\n"
    "\n"
    "退出状态: 0 分割成功; 1 被检查拒绝; 2 用法错误; 3 文件操作失败; 4 分割未成功;\n"
    "          128+N 被信号 N (SIGINT、SIGTERM、SIGHUP) 停止，已写出的子文件全部删除\n";

// Texts ending in a colon and a space are leads: the offending argument is meant to follow
// directly, with no further separator.
inline constexpr std::string_view kCliUnknownCommand = "未知命令: ";
inline constexpr std::string_view kCliUnknownOption = "未知选项: ";
// For an option that takes no value but was given one, as in --quiet=1; kCliMissingValue is the
// opposite case.
inline constexpr std::string_view kCliNoValueTaken = "选项不带参数: ";
inline constexpr std::string_view kCliBadSize = "无法识别的子文件大小: ";
// A size whose number is past the largest the size field takes.
inline constexpr std::string_view kCliSizeTooLarge = "子文件大小超出上限 (数字最大 2147483647，G 时最大 2097151): ";
// Has no colon, because an argument that was not given cannot be quoted; kCliTooManyArguments can
// quote the surplus one.
inline constexpr std::string_view kCliMissingArguments = "参数不足";
inline constexpr std::string_view kCliTooManyArguments = "参数太多: ";
inline constexpr std::string_view kCliMissingCommand = "缺少命令";
inline constexpr std::string_view kCliSeeHelp = "用 fendrill-cli --help 查看用法。";
// Worded as nouns, so that a stream, which has no path, can stand where a sentence expects a file
// name.
inline constexpr std::string_view kCliStandardOutput = "标准输出";
inline constexpr std::string_view kCliStandardInput = "标准输入";
// A standard stream that is to carry the data was closed when the program
// started (as with >&- or <&-).
inline constexpr std::string_view kCliStreamClosed = "没有打开 (程序启动时已关闭)";
// split - without --name, or a name that is not one file name.
inline constexpr std::string_view kCliStreamNeedsName = "从标准输入分割时要用 --name 给出文件名";
// A FILE argument already supplies the title of its set, so --name has a meaning only when the
// data comes from "-".
inline constexpr std::string_view kCliNameNotForFile = "--name 只用于从标准输入 (-) 分割";
// The name becomes the set's title and part of its folder's name, so a slash in it would turn one
// name into a path.
inline constexpr std::string_view kCliBadStreamName = "--name 应为不含 / 的文件名: ";

// info and merge.
inline constexpr std::string_view kCliInfoUsage =
    "用法: fendrill-cli info FIRST_PIECE\n"
    "\n"
    "显示 FIRST_PIECE (一组子文件中的第一个，例如 report.doc.001) 所在的这组子文件的情况，\n"
    "每项一行，名称和值之间用制表符分隔:\n"
    "  第一个子文件   FIRST_PIECE 的完整路径\n"
    "  共找到子文件   找到的子文件个数 (从 .002 起找到第一个缺号为止)\n"
    "  文件大小       合并后文件的大小 (字节)\n"
    "  合并后文件名   名字文件 (.duv) 给出的文件名 (没有名字文件时不显示)\n"
    "\n"
    "选项:\n"
    "  --help    显示本说明\n"
    "\n"
    "退出状态: 0 成功; 2 用法错误; 3 文件无法打开或文件操作失败\n";

// Without -o and without a .duv file, report.doc.001 gives report.doc: only the last extension
// goes. With "-o -" the results move to standard error so that standard output carries nothing but
// the merged data. Status 1 means the merge was refused, 4 that it ended with a wrong result.
inline constexpr std::string_view kCliMergeUsage =
    "用法: fendrill-cli merge [选项] FIRST_PIECE\n"
    "\n"
    "把 FIRST_PIECE 所在的这组子文件 (FIRST_PIECE 旁边的 .001, .002, ...) 合并成一个文件。\n"
    "没有 -o 时，文件名为名字文件 (.duv) 给出的文件名，没有时为去掉最后扩展名的\n"
    "FIRST_PIECE，放在子文件所在的文件夹中；相对的 NAME 放在当前目录中。\n"
    "合并先写入临时文件，全部子文件复制完后才替换 NAME，所以失败时原有文件保持不变。\n"
    "已存在而不是普通文件的 NAME (设备、管道、文件夹，或指向它们的链接) 以及 /dev 中\n"
    "已有的链接 (例如 /dev/stdout) 一律拒绝。\n"
    "\n"
    "选项:\n"
    "  -o, --output=NAME   合并后文件名；为 - 时写到标准输出 (结果和记录改写到标准错误)；\n"
    "                      以 / 结尾时为已有的文件夹，文件以默认的文件名放在其中\n"
    "      --yes           NAME 已存在时直接覆盖，不再询问 (没有终端且没有 --yes 时不覆盖)\n"
    "      --quiet         不显示进度；成功时什么也不输出，出错时仍在标准错误上说明\n"
    "      --help          显示本说明\n"
    "\n"
    "退出状态: 0 合并成功; 1 被检查拒绝或不覆盖; 2 用法错误; 3 文件操作失败;\n"
    "          4 合并未成功 (子文件与校验值不符，或合并期间子文件被改动；\n"
    "            写到标准输出时已写出的内容不是原文件);\n"
    "          128+N 被信号 N (SIGINT、SIGTERM、SIGHUP) 停止，临时文件已删除，原有文件不变\n";

// Status 1 and status 4 are kept apart so that a script can tell a set that could not be checked
// from one that was checked and found damaged.
inline constexpr std::string_view kCliVerifyUsage =
    "用法: fendrill-cli verify FIRST_PIECE\n"
    "\n"
    "按校验文件 (.sha256) 核对 FIRST_PIECE 所在的这组子文件，不合并。\n"
    "\n"
    "选项:\n"
    "  --help    显示本说明\n"
    "\n"
    "退出状态: 0 全部相符; 1 没有校验文件或这组子文件不能使用; 2 用法错误;\n"
    "          3 文件操作失败; 4 有子文件与校验值不符\n";

// These four labels also appear word for word in kCliInfoUsage, which promises label, tab, value
// on each line; a label changed here has to change there too. The same usage text says that the
// merged name's line is left out when the set has no name file.
inline constexpr std::string_view kCliInfoFirstPiece = "第一个子文件";
inline constexpr std::string_view kCliInfoCount = "共找到子文件";
inline constexpr std::string_view kCliInfoTotal = "文件大小";
inline constexpr std::string_view kCliInfoName = "合并后文件名";
// Before the time the terminal's bar expects the work to take still.
inline constexpr std::string_view kCliTimeLeft = "剩余 ";
inline constexpr std::string_view kCliMissingValue = "选项缺少参数: ";

}  // namespace fendrill::texts
