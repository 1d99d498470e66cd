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

std::string FormatLogTime(Clock& clock) { return FormatLogTime(clock.Now()); }

namespace {
// A record is one line: a control character in a name would break it.
std::string OneLine(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) {
      out += "\xEF\xBF\xBD";  // U+FFFD
    } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
               static_cast<unsigned char>(text[i + 2]) >= 0xA8 && static_cast<unsigned char>(text[i + 2]) <= 0xA9) {
      out += "\xEF\xBF\xBD";  // U+2028, U+2029: line and paragraph separators
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}
}  // namespace

std::string SplitRecordDescription(const std::string& sourceFullPath, std::uint64_t pieceCount) {
  return std::string(texts::kLogSplitPrefix) + OneLine(sourceFullPath) + std::string(texts::kLogSplitMiddle) +
         std::to_string(pieceCount) + std::string(texts::kLogSplitSuffix);
}

std::string MergeRecordDescription(const std::string& pieceTitle, const std::string& mergedFullPath) {
  return std::string(texts::kLogMergePrefix) + OneLine(pieceTitle) + std::string(texts::kLogMergeMiddle) +
         std::string(texts::kLogMergeSuffix) + OneLine(mergedFullPath);
}

void AppendSplitRecord(OperationLog& log, Clock& clock, const std::string& sourceFullPath,
                       std::uint64_t pieceCount) {
  log.Append(FormatLogTime(clock), SplitRecordDescription(sourceFullPath, pieceCount));
}

void AppendMergeRecord(OperationLog& log, Clock& clock, const std::string& pieceTitle,
                       const std::string& mergedFullPath) {
  log.Append(FormatLogTime(clock), MergeRecordDescription(pieceTitle, mergedFullPath));
}

}  // namespace fendrill
