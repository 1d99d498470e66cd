// The file layer's error and how the front ends word it.
#pragma once

#include <stdexcept>
#include <string>

namespace fendrill {

// Why a file operation failed, in terms every platform has. The file
// service maps its system's codes onto these; the front ends word them.
enum class FileFault {
  Other,          // none of the below: the native code's own text is shown
  NotFound,
  AccessDenied,
  NotPermitted,
  NoSpace,
  QuotaExceeded,
  ReadOnly,
  Exists,
  IsFolder,
  NotFolder,
  NameTooLong,
  InputOutput,
  TooLarge,
  TooManyOpen,
  InUse,          // another program holds the file
  NotOpen,
  NoMemory,
  Invalid,
  Link,           // a symbolic link where none may be
  NotRegular,     // a link, a FIFO, a device or a folder where a file must be
};

// A file operation the program did not expect to fail did. It leaves the
// running operation at once; the front end shows it.
class FileError : public std::runtime_error {
 public:
  // `nativeCode` is the system's own code (errno on POSIX), 0 when the fault
  // has no system code; `reason` is the text shown.
  FileError(std::string path, FileFault fault, int nativeCode, std::string reason);
  // The reason worded from the fault, or from the native code when the
  // fault is Other.
  FileError(std::string path, FileFault fault, int nativeCode = 0);
  // From the system's own code: the file service maps it to its fault.
  FileError(std::string path, int nativeCode);
  const std::string& path() const { return path_; }
  FileFault fault() const { return fault_; }
  int nativeCode() const { return native_; }
  // The system's reason in the user's language where we have a text for it.
  const std::string& reason() const { return reason_; }

 private:
  std::string path_;
  FileFault fault_;
  int native_;
  std::string reason_;
};

// The error as the front ends show it: what failed, on which path, and why.
std::string DescribeFileError(const FileError& error);

// The reason for a fault in the user's language; for Other, the system's
// text for `nativeCode`.
std::string FaultReason(FileFault fault, int nativeCode);

// The system's reason for one of its codes (errno on POSIX), in the user's
// language where we have a text for it. Provided by the platform's file
// service.
std::string ErrnoReason(int nativeCode);
// The fault a system code stands for. Provided by the platform's file
// service.
FileFault FaultOfNativeCode(int nativeCode);

[[noreturn]] void ThrowFileError(const std::string& path, FileFault fault);
// From the system's own code (errno on POSIX).
[[noreturn]] void ThrowFileError(const std::string& path, int nativeCode);

}  // namespace fendrill
