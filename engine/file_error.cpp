#include "file_error.h"

#include <cerrno>
#include <cstring>

#include "engine_texts.h"

namespace fendrill {

std::string ErrnoReason(int errnoValue) {
  for (const auto& e : texts::kErrnoTexts) {
    if (e.errnoValue == errnoValue) return std::string(e.text);
  }
  return std::strerror(errnoValue);
}

FileError::FileError(std::string path, int errnoValue, std::string reason)
    : std::runtime_error(path + ": " + reason),
      path_(std::move(path)),
      errno_(errnoValue),
      reason_(std::move(reason)) {}

FileError::FileError(std::string path, int errnoValue)
    : FileError(std::move(path), errnoValue, ErrnoReason(errnoValue)) {}

std::string DescribeFileError(const FileError& error) {
  return std::string(texts::kFileErrorHeading) + error.path() + "\n" +
         std::string(texts::kFileErrorReasonLead) + error.reason();
}

void ThrowFileError(const std::string& path) { ThrowFileError(path, errno); }

void ThrowFileError(const std::string& path, int errnoValue) { throw FileError(path, errnoValue); }

}  // namespace fendrill
