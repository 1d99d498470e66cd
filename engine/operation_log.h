// The operation log's records: when an operation ended and what it did.
#pragma once

#include <cstdint>
#include <string>

#include "clock.h"
#include "interfaces.h"

namespace fendrill {

// "2004年01月09日07:05:03"
std::string FormatLogTime(const LocalTime& t);
std::string FormatLogTime(Clock& clock);

std::string SplitRecordDescription(const std::string& sourceFullPath, std::uint64_t pieceCount);
std::string MergeRecordDescription(const std::string& pieceTitle, const std::string& mergedFullPath);

void AppendSplitRecord(OperationLog& log, Clock& clock, const std::string& sourceFullPath,
                       std::uint64_t pieceCount);
void AppendMergeRecord(OperationLog& log, Clock& clock, const std::string& pieceTitle,
                       const std::string& mergedFullPath);

}  // namespace fendrill
