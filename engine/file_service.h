// The file-system operations the engine uses. Every path is a full path or
// relative to the process's current directory; the engine itself only ever
// passes full paths and never changes directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "file_error.h"

namespace fendrill {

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

// The result of opening an existing file: the file, or why it did not open
// (the path and the system's reason, worded as the file layer's error).
class Opened {
 public:
  Opened(std::unique_ptr<OpenFile> file) : file_(std::move(file)) {}  // NOLINT: a file is an open that worked
  Opened(std::string path, int errnoValue) : error_(FileError(std::move(path), errnoValue)) {}

  explicit operator bool() const { return file_ != nullptr; }
  OpenFile* operator->() const { return file_.get(); }
  OpenFile& operator*() const { return *file_; }
  OpenFile* get() const { return file_.get(); }
  void reset() { file_.reset(); }
  operator std::unique_ptr<OpenFile>() && { return std::move(file_); }  // NOLINT
  friend bool operator==(const Opened& o, std::nullptr_t) { return o.file_ == nullptr; }

  // Why the open failed; only when it did.
  const FileError& error() const { return *error_; }

 private:
  std::unique_ptr<OpenFile> file_;
  std::optional<FileError> error_;
};

// One folder held open so that its files can be measured by name without
// opening each of them.
class FolderReader {
 public:
  virtual ~FolderReader() = default;
  // The length of the file `name` in this folder; nothing when there is no
  // such file or it is a folder.
  virtual std::optional<std::uint64_t> FileLength(const std::string& name) = 0;
};

struct LocalTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

class FileService {
 public:
  virtual ~FileService() = default;
  // Open an existing file for reading, admitting no other opener while open
  // (EWOULDBLOCK when another holds it). Never raises; the callers report a
  // failure themselves.
  virtual Opened OpenReadExclusive(const std::string& path) = 0;
  // Open for reading while others may read but not write.
  virtual Opened OpenReadDenyWrite(const std::string& path) = 0;
  // Create or truncate, open for writing, no other opener. Raises FileError.
  virtual std::unique_ptr<OpenFile> CreateForWrite(const std::string& path) = 0;
  // Create a new, uniquely named file in `folder` whose name starts with
  // `prefix`. Raises FileError.
  virtual std::unique_ptr<OpenFile> CreateTemporary(const std::string& folder,
                                                    const std::string& prefix) = 0;
  // A folder to measure files in. Raises FileError when it cannot be opened.
  virtual std::unique_ptr<FolderReader> OpenFolder(const std::string& path) = 0;
  // Whether a regular file (or anything but a folder) of that name exists.
  virtual bool Exists(const std::string& path) = 0;
  virtual bool IsFolder(const std::string& path) = 0;
  // Whether the name is taken by something that is neither a regular file
  // nor a folder (a device, a FIFO, a socket, or a link to one).
  virtual bool IsSpecial(const std::string& /*path*/) { return false; }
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
  Opened OpenReadExclusive(const std::string& path) override;
  Opened OpenReadDenyWrite(const std::string& path) override;
  std::unique_ptr<OpenFile> CreateForWrite(const std::string& path) override;
  std::unique_ptr<OpenFile> CreateTemporary(const std::string& folder,
                                            const std::string& prefix) override;
  std::unique_ptr<FolderReader> OpenFolder(const std::string& path) override;
  bool Exists(const std::string& path) override;
  bool IsFolder(const std::string& path) override;
  bool IsSpecial(const std::string& path) override;
  void MakeFolder(const std::string& path) override;
  void Remove(const std::string& path) override;
  bool RemoveEmptyFolder(const std::string& path) override;
  void Rename(const std::string& from, const std::string& to) override;
  LocalTime Now() override;
};

}  // namespace fendrill
