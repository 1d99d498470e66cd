// Texts of fendrill-cli. Usage texts are in Chinese with the command syntax
// as it is typed.
#pragma once

#include <string_view>

namespace fendrill::texts {

inline constexpr std::string_view kCliUsage =
    "用法: fendrill-cli <命令> [选项]\n"
    "\n"
    "把一个文件切成编号的子文件 (name.001, name.002, ...)，或把子文件合并回原文件。\n"
    "\n"
    "命令:\n"
    "  split [--batch] [--no-checksum] [--quiet] FILE SIZE\n"
    "                                        分割 FILE，每个子文件 SIZE 大小\n"
    "  info FIRST_PIECE                      显示一组子文件的情况\n"
    "  merge [--yes] [--quiet] [-o NAME] FIRST_PIECE\n"
    "                                        合并一组子文件\n"
    "  verify FIRST_PIECE                    按校验文件 (.sha256) 核对一组子文件\n"
    "\n"
    "fendrill-cli <命令> --help 显示该命令的说明。\n"
    "\n"
    "退出状态: 0 成功; 1 被检查拒绝或取消; 2 用法错误; 3 文件操作失败;\n"
    "          4 操作完成但结果不对 (分割未成功 / 合并未成功);\n"
    "          128+N 被信号 N 停止 (Ctrl-C 为 130)，已写出的文件全部删除\n";

inline constexpr std::string_view kCliSplitUsage =
    "用法: fendrill-cli split [--batch] [--no-checksum] [--quiet] FILE SIZE\n"
    "\n"
    "把 FILE 切成大小为 SIZE 的子文件，放在 FILE 旁边的文件夹 “FILE子文件” 中:\n"
    "子文件 FILE.001, FILE.002, ...，名字文件 FILE.duv，以及 (用 --batch 时)\n"
    "自合并文件 FILE.bat，在 Windows 上不用本程序即可恢复原文件；校验文件 FILE.sha256\n"
    "记下每个子文件的 SHA-256 (sha256sum -c 可以核对)。全部写完后子文件才出现。\n"
    "\n"
    "SIZE   整数加单位: KB (或 K)、MB (或 M)、B (或 BYTE)，不分大小写，\n"
    "       例如 700MB、64KB、1000B；只写数字时单位为 KB。\n"
    "       数字最大 2147483647；子文件总数应少于 1000。\n"
    "\n"
    "选项:\n"
    "  --batch   同时创建自合并文件 (.bat)\n"
    "  --no-checksum\n"
    "            不创建校验文件 (.sha256)\n"
    "  --quiet   不显示进度\n"
    "  --help    显示本说明\n"
    "\n"
    "退出状态: 0 分割成功; 1 被检查拒绝; 2 用法错误; 3 文件操作失败; 4 分割未成功;\n"
    "          128+N 被信号 N (SIGINT、SIGTERM、SIGHUP) 停止，已写出的子文件全部删除\n";

inline constexpr std::string_view kCliUnknownCommand = "未知命令: ";
inline constexpr std::string_view kCliUnknownOption = "未知选项: ";
inline constexpr std::string_view kCliBadSize = "无法识别的子文件大小: ";
inline constexpr std::string_view kCliMissingArguments = "参数不足";
inline constexpr std::string_view kCliTooManyArguments = "参数太多";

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

inline constexpr std::string_view kCliMergeUsage =
    "用法: fendrill-cli merge [--yes] [--quiet] [-o NAME] FIRST_PIECE\n"
    "\n"
    "把 FIRST_PIECE 所在的这组子文件 (FIRST_PIECE 旁边的 .001, .002, ...) 合并成一个文件。\n"
    "NAME 默认为名字文件 (.duv) 给出的文件名，没有时为去掉最后扩展名的 FIRST_PIECE；\n"
    "相对的 NAME 放在子文件所在的文件夹中。合并先写入临时文件，全部子文件复制完后\n"
    "才替换 NAME，所以失败时原有文件保持不变。\n"
    "\n"
    "选项:\n"
    "  -o NAME   合并后文件名\n"
    "  --yes     NAME 已存在时直接覆盖，不再询问 (没有终端且没有 --yes 时不覆盖)\n"
    "  --quiet   不显示进度\n"
    "  --help    显示本说明\n"
    "\n"
    "退出状态: 0 合并成功; 1 被检查拒绝或不覆盖; 2 用法错误; 3 文件操作失败;\n"
    "          4 合并未成功 (子文件与校验值不符，或合并期间子文件被改动);\n"
    "          128+N 被信号 N (SIGINT、SIGTERM、SIGHUP) 停止，临时文件已删除，原有文件不变\n";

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

inline constexpr std::string_view kCliInfoFirstPiece = "第一个子文件";
inline constexpr std::string_view kCliInfoCount = "共找到子文件";
inline constexpr std::string_view kCliInfoTotal = "文件大小";
inline constexpr std::string_view kCliInfoName = "合并后文件名";
// Before the time the terminal's bar expects the work to take still.
inline constexpr std::string_view kCliTimeLeft = "剩余 ";
inline constexpr std::string_view kCliMissingValue = "选项缺少参数: ";

}  // namespace fendrill::texts
