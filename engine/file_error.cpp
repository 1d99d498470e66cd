/*
 * Turns a fault or a system code into the worded reason that a FileError carries and the front
 * ends show; the shorter constructors funnel into the four-argument one.
 */
#include "file_error.h"

#include <iterator>

#include "engine_texts.h"

namespace fendrill {

std::string FaultReason(FileFault fault, int nativeCode) {
  // Texts are indexed by enumerator value, so their order must follow FileFault: NotRegular is 19,
  // hence 20 entries. Only the count is checked here.
  static_assert(std::size(texts::kFaultTexts) == static_cast<std::size_t>(FileFault::NotRegular) + 1,
                "a text for every fault");
  if (fault == FileFault::Other) return ErrnoReason(nativeCode);
  return std::string(texts::kFaultTexts[static_cast<std::size_t>(fault)]);
}

// The base is built first, copying path and reason before the members move them away.
FileError::FileError(std::string path, FileFault fault, int nativeCode, std::string reason)
    : std::runtime_error(path + ": " + reason),
      path_(std::move(path)),
      fault_(fault),
      native_(nativeCode),
      reason_(std::move(reason)) {}

FileError::FileError(std::string path, FileFault fault, int nativeCode)
    : FileError(std::move(path), fault, nativeCode, FaultReason(fault, nativeCode)) {}

FileError::FileError(std::string path, int nativeCode)
    : FileError(std::move(path), FaultOfNativeCode(nativeCode), nativeCode) {}

// Uses reason() because what() already begins with the path.
std::string DescribeFileError(const FileError& error) {
  return std::string(texts::kFileErrorHeading) + error.path() + "\n" +
         std::string(texts::kFileErrorReasonLead) + error.reason();
}

void ThrowFileError(const std::string& path, FileFault fault) { throw FileError(path, fault); }

void ThrowFileError(const std::string& path, int nativeCode) { throw FileError(path, nativeCode); }

}  // namespace fendrill
