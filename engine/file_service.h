// The file-system operations the engine uses, and the error they raise.
// Every path is a full path or relative to the process's current directory;
// the engine itself only ever passes full paths and never changes directory.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace fendrill {

// The file layer's error: a file operation the program did not expect to fail
// did. It leaves the running operation at once; the front end shows it.
class FileError : public std::runtime_error {
 public:
  FileError(std::string path, int errnoValue, std::string reason);
  const std::string& path() const { return path_; }
  int errnoValue() const { return errno_; }
  // The system's reason in the user's language where we have a text for it.
  const std::string& reason() const { return reason_; }

 private:
  std::string path_;
  int errno_;
  std::string reason_;
};

// The error as the front ends show it: what failed, on which path, and why.
std::string DescribeFileError(const FileError& error);

// The system's reason for an errno value, in the user's language where we
// have a text for it.
std::string ErrnoReason(int errnoValue);

// Raises FileError for `path` from the current errno.
[[noreturn]] void ThrowFileError(const std::string& path);
[[noreturn]] void ThrowFileError(const std::string& path, int errnoValue);

// An open file, owned by whoever opened it; closing is destroying.
class OpenFile {
 public:
  virtual ~OpenFile() = default;
  // Reads up to buffer.size() bytes from the current position; fewer only at
  // the end of the file.
  virtual std::size_t Read(std::span<char> buffer) = 0;
  // Writes all bytes.
  virtual void Write(std::span<const char> bytes) = 0;
  virtual std::uint64_t Length() const = 0;
  virtual void Rewind() = 0;
  // Makes the written bytes durable before the file is put in place.
  virtual void Sync() {}
  // Full path as opened.
  virtual const std::string& FullPath() const = 0;
  // File name with extension, without folder.
  std::string FileName() const;
  // The name a piece set is titled by. Here it is the whole file name.
  std::string DisplayTitle() const { return FileName(); }
  // A POSIX descriptor when the file has one, for the kernel's copy path.
  virtual int NativeHandle() const { return -1; }
};

struct LocalTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

class FileService {
 public:
  virtual ~FileService() = default;
  // Open an existing file for reading, admitting no other opener while open.
  // Null when it cannot be opened, with errno saying why (EWOULDBLOCK: held
  // by another opener); the callers report that themselves.
  virtual std::unique_ptr<OpenFile> OpenReadExclusive(const std::string& path) = 0;
  // Open for reading while others may read but not write.
  virtual std::unique_ptr<OpenFile> OpenReadDenyWrite(const std::string& path) = 0;
  // Create or truncate, open for writing, no other opener. Raises FileError.
  virtual std::unique_ptr<OpenFile> CreateForWrite(const std::string& path) = 0;
  // Create a new, uniquely named file in `folder` whose name starts with
  // `prefix`. Raises FileError.
  virtual std::unique_ptr<OpenFile> CreateTemporary(const std::string& folder,
                                                    const std::string& prefix) = 0;
  // Whether a regular file (or anything but a folder) of that name exists.
  virtual bool Exists(const std::string& path) = 0;
  virtual bool IsFolder(const std::string& path) = 0;
  // Make a folder; an existing folder is fine. Raises FileError otherwise.
  virtual void MakeFolder(const std::string& path) = 0;
  // Remove a file; a missing one is fine. Raises FileError otherwise.
  virtual void Remove(const std::string& path) = 0;
  // Remove an empty folder; false when it is not empty or cannot be removed.
  virtual bool RemoveEmptyFolder(const std::string& path) = 0;
  // Atomically replace `to` with `from`. Raises FileError.
  virtual void Rename(const std::string& from, const std::string& to) = 0;
  virtual LocalTime Now() = 0;
};

// The real file system, through POSIX calls. Share modes are advisory flock
// locks, the closest POSIX comes.
class PosixFileService : public FileService {
 public:
  std::unique_ptr<OpenFile> OpenReadExclusive(const std::string& path) override;
  std::unique_ptr<OpenFile> OpenReadDenyWrite(const std::string& path) override;
  std::unique_ptr<OpenFile> CreateForWrite(const std::string& path) override;
  std::unique_ptr<OpenFile> CreateTemporary(const std::string& folder,
                                            const std::string& prefix) override;
  bool Exists(const std::string& path) override;
  bool IsFolder(const std::string& path) override;
  void MakeFolder(const std::string& path) override;
  void Remove(const std::string& path) override;
  bool RemoveEmptyFolder(const std::string& path) override;
  void Rename(const std::string& from, const std::string& to) override;
  LocalTime Now() override;
};

// Path helpers on '/'-separated paths.
std::string JoinPath(const std::string& folder, const std::string& name);
std::string FolderOf(const std::string& path);
std::string BaseName(const std::string& path);
// An absolute, normalised form of `path` (the file need not exist).
std::string AbsolutePath(const std::string& path);

// The one copy routine: moves up to `limit` bytes from `from`'s current
// position to `to`, through `buffer` or the kernel's copy_file_range. Calls
// `onChunk(bytes)` after every chunk so a display can stay painted. Returns the
// bytes moved; fewer than `limit` only at the end of `from`.
template <typename F>
std::uint64_t CopyBytes(OpenFile& from, OpenFile& to, std::uint64_t limit,
                        std::span<char> buffer, F&& onChunk);

std::uint64_t CopyBytesImpl(OpenFile& from, OpenFile& to, std::uint64_t limit,
                            std::span<char> buffer, void (*onChunk)(void*, std::uint64_t), void* ctx);

template <typename F>
std::uint64_t CopyBytes(OpenFile& from, OpenFile& to, std::uint64_t limit,
                        std::span<char> buffer, F&& onChunk) {
  return CopyBytesImpl(
      from, to, limit, buffer,
      [](void* c, std::uint64_t n) { (*static_cast<std::remove_reference_t<F>*>(c))(n); },
      static_cast<void*>(&onChunk));
}

// The copy buffer's size: large enough for disk speed, small enough that
// memory stays flat whatever the piece size.
inline constexpr std::size_t kCopyBufferSize = 1 << 20;

// Allocates the copy buffer; empty when memory cannot be had.
std::vector<char> TryAllocateCopyBuffer(std::size_t size = kCopyBufferSize);

}  // namespace fendrill
