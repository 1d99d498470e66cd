#include "operation_log.h"

#include <cstdio>

#include "engine_texts.h"

namespace fendrill {

std::string FormatLogTime(const LocalTime& t) {
  char buf[64];
  const std::string format(texts::kLogTimeFormat);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  std::snprintf(buf, sizeof buf, format.c_str(), t.year, t.month, t.day, t.hour, t.minute,
                t.second);
#pragma GCC diagnostic pop
  return buf;
}

std::string FormatLogTime(FileService& files) { return FormatLogTime(files.Now()); }

std::string SplitRecordDescription(const std::string& sourceFullPath, std::uint64_t pieceCount) {
  return std::string(texts::kLogSplitPrefix) + sourceFullPath + std::string(texts::kLogSplitMiddle) +
         std::to_string(pieceCount) + std::string(texts::kLogSplitSuffix);
}

std::string MergeRecordDescription(const std::string& pieceTitle, const std::string& mergedFullPath) {
  return std::string(texts::kLogMergePrefix) + pieceTitle + std::string(texts::kLogMergeMiddle) +
         std::string(texts::kLogMergeSuffix) + mergedFullPath;
}

void AppendSplitRecord(OperationLog& log, FileService& files, const std::string& sourceFullPath,
                       std::uint64_t pieceCount) {
  log.Append(FormatLogTime(files), SplitRecordDescription(sourceFullPath, pieceCount));
}

void AppendMergeRecord(OperationLog& log, FileService& files, const std::string& pieceTitle,
                       const std::string& mergedFullPath) {
  log.Append(FormatLogTime(files), MergeRecordDescription(pieceTitle, mergedFullPath));
}

}  // namespace fendrill
