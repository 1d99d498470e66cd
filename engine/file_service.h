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
#include <vector>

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

// What a name in a folder is, looked at without following a link.
struct FolderEntry {
  enum Kind { Missing, Regular, Link, Other };
  Kind kind = Missing;
  std::uint64_t length = 0;
  std::uint64_t device = 0, inode = 0;
  unsigned mode = 0;  // permission bits
};

// One folder held open by descriptor, so that its files are looked at and
// opened relative to it and a link planted in its path changes nothing.
class FolderReader {
 public:
  virtual ~FolderReader() = default;
  // The length of the regular file `name` in this folder; nothing when there
  // is no such file or it is anything else.
  virtual std::optional<std::uint64_t> FileLength(const std::string& name) = 0;
  virtual FolderEntry Look(const std::string& name) = 0;
  // Every name in the folder, read once.
  virtual std::vector<std::string> Names() = 0;
  // Whether a split is writing into this folder right now (it holds the
  // folder's lock).
  virtual bool BeingWritten() = 0;
  virtual int Descriptor() const = 0;
  virtual const std::string& Path() const = 0;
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
  // Open for reading while others may read but not write. Only a regular
  // file that is not a symbolic link opens (a piece or a name file); the
  // source is opened above and may be reached through a link.
  virtual Opened OpenReadDenyWrite(const std::string& path) = 0;
  // Create or truncate, open for writing, no other opener. Raises FileError.
  virtual std::unique_ptr<OpenFile> CreateForWrite(const std::string& path) = 0;
  // Create a new, uniquely named file in `folder` whose name starts with
  // `prefix`. Raises FileError.
  virtual std::unique_ptr<OpenFile> CreateTemporary(const std::string& folder,
                                                    const std::string& prefix) = 0;
  // A folder to measure files in. Raises FileError when it cannot be opened.
  virtual std::unique_ptr<FolderReader> OpenFolder(const std::string& path) = 0;
  // A new file `name` in the folder open as `folderFd`: never an existing
  // file or link (O_EXCL, O_NOFOLLOW), with the permission bits `mode`
  // whatever the umask, open for writing. It reports errors as `shownPath`,
  // the name it will be given. Raises FileError.
  virtual std::unique_ptr<OpenFile> CreateNewAt(int folderFd, const std::string& name,
                                                const std::string& shownPath, unsigned mode);
  // A file that will become `outputPath`, readable and writable, with the
  // permission bits `mode`: unnamed (O_TMPFILE) where the file system allows,
  // a hidden locked temporary beside it elsewhere. Temporaries that an
  // earlier, killed merge of the same output left (no running merge holds
  // them) are removed first. It names itself `outputPath`; destroyed before
  // PlaceOutput, it leaves nothing. Raises FileError.
  virtual std::unique_ptr<OpenFile> CreateOutput(const std::string& outputPath, unsigned mode);
  // Puts a file from CreateOutput on its name, replacing what is there.
  virtual void PlaceOutput(OpenFile& output);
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

// The names in the folder open as `folderFd`, read once. Raises FileError
// naming `shownPath`.
std::vector<std::string> FolderNames(int folderFd, const std::string& shownPath);
// The start of a merge output's hidden temporary names: "." and the output's
// name, cut short enough that the random tail fits a file name.
std::string OutputTemporaryPrefix(const std::string& outputName);
// An open descriptor as an OpenFile that names itself `shownPath`; it owns
// and closes the descriptor.
std::unique_ptr<OpenFile> WrapDescriptor(int fd, std::string shownPath);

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
