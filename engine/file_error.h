// The file layer's error and how the front ends word it.
#pragma once

#include <stdexcept>
#include <string>

namespace fendrill {

// A file operation the program did not expect to fail did. It leaves the
// running operation at once; the front end shows it.
class FileError : public std::runtime_error {
 public:
  FileError(std::string path, int errnoValue, std::string reason);
  FileError(std::string path, int errnoValue);
  const std::string& path() const { return path_; }
  int errnoValue() const { return errno_; }
  // The system's reason in the user's language where we have a text for it.
  const std::string& reason() const { return reason_; }

 private:
  std::string path_;
  int errno_;
  std::string reason_;
};

// The reason given for a name that is not a regular file (a link, a FIFO,
// a device): no errno says it. Outside the range of real errno values.
inline constexpr int kNotRegular = 100000;

// The error as the front ends show it: what failed, on which path, and why.
std::string DescribeFileError(const FileError& error);

// The system's reason for an errno value, in the user's language where we
// have a text for it.
std::string ErrnoReason(int errnoValue);

// Raises FileError for `path` from the current errno.
[[noreturn]] void ThrowFileError(const std::string& path);
[[noreturn]] void ThrowFileError(const std::string& path, int errnoValue);

}  // namespace fendrill
