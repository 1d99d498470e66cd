/*
 * Words the records of finished splits and merges and hands them to the log. Each append reads the
 * given clock once for the time text, builds the description from fixed texts around the names,
 * and passes both to OperationLog::Append, which does the recording.
 */
#include "operation_log.h"

#include <cstdio>

#include "engine_texts.h"
#include "utf8.h"

namespace fendrill {

std::string FormatLogTime(const LocalTime& t) {
  char buf[64];
  // The format is a table text, so its conversions must fit the six values below in order and
  // type; the compiler's warning is off here. Text beyond 63 characters is cut to fit buf.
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
// A record is one line that reads as what it says: a control character in
// a name would break it, an invisible one could reorder it.
std::string OneLine(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    // Steps through whole code points, so a replacement never splits a multi-byte character.
    // Invalid bytes are copied unchanged, and each invisible character gets its own mark: two in a
    // row give two.
    const utf8::Step step = utf8::Read(text, i);
    if (step.valid && utf8::IsInvisible(step.codePoint)) out += "\xEF\xBF\xBD";  // U+FFFD
    else out.append(text, i, step.length);
    i += step.length;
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
