// The file system as the engine sees it: every call that touches a file, a
// folder or a lock goes through these interfaces, so that one implementation
// per platform (engine/posix/ for Linux) is all that knows the system.
//
// Paths are full paths or relative to the process's current directory; the
// engine itself only passes full paths and never changes directory. Every
// member that fails raises FileError unless its contract says otherwise.
//
// A platform provides: a FileService with its Folder, OpenFile and
// PendingOutput; the free functions marked "provided by the platform" here,
// in file_error.h (ErrnoReason, FaultOfNativeCode) and in clock.h
// (SystemClock). Share modes: "exclusive" admits no other opener, "deny
// writers" admits readers only; a folder's write lock excludes its read
// holds and other writers, and its read holds exclude a writer only.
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

// The system's own handle of an open file (a descriptor on POSIX, a HANDLE
// on Windows), for the file service that made it; to anyone else a number
// that means nothing. Fakes have none.
struct PlatformHandle {
  std::intptr_t value = -1;
  bool valid() const { return value != -1; }
};

// Which file a name or a handle leads to, comparable across names: two equal
// identities are one file.
struct FileIdentity {
  std::uint64_t volume = 0, file = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// An open file, owned by whoever opened it; closing is destroying.
class OpenFile {
 public:
  virtual ~OpenFile() = default;
  // Reads up to buffer.size() bytes from the current position; fewer only at
  // the end of the file.
  virtual std::size_t Read(std::span<char> buffer) = 0;
  // Writes all bytes at the current position.
  virtual void Write(std::span<const char> bytes) = 0;
  virtual std::uint64_t Length() const = 0;
  // The length the open measured, when it did: no second look at the file.
  virtual std::optional<std::uint64_t> LengthAtOpen() const { return std::nullopt; }
  virtual void Rewind() = 0;
  // Makes the written bytes durable before the file is put in place.
  virtual void Sync() {}
  // Starts writing `length` bytes from `offset` to the disk without waiting
  // for them, so that a later Sync has less left to wait for. A hint: its
  // failures show in the Sync.
  virtual void StartWriteBack(std::uint64_t /*offset*/, std::uint64_t /*length*/) {}
  // Full path as opened: the name errors and the user see.
  virtual const std::string& FullPath() const = 0;
  // Reads up to buffer.size() bytes at `offset` without moving the current
  // position; safe beside reads on another thread. Fewer only at the end.
  // A file that cannot be read this way raises FileError (NotPermitted).
  virtual std::size_t ReadAt(std::uint64_t offset, std::span<char> buffer);
  // Writes all bytes at `offset` without moving the current position; safe
  // beside writes to other ranges on another thread. A file that cannot be
  // written this way raises FileError (NotPermitted).
  virtual void WriteAt(std::uint64_t offset, std::span<const char> bytes);
  // A second handle to the same file, for a reader on another thread; it
  // stays valid when this one is closed. Nothing when the file has none.
  virtual std::unique_ptr<OpenFile> Duplicate() const { return nullptr; }
  // Which file this is, and its permission bits; nothing for a file that
  // has no identity (a fake, a pipe the service cannot look at).
  virtual std::optional<FileIdentity> Identity() const { return std::nullopt; }
  virtual std::optional<unsigned> Permissions() const { return std::nullopt; }
  // For the service that opened it: its kernel fast path.
  virtual PlatformHandle Handle() const { return {}; }

  // File name with extension, without folder.
  std::string FileName() const;
  // The name a piece set is titled by. Here it is the whole file name.
  std::string DisplayTitle() const { return FileName(); }
};

// A merge's output until it is placed: readable and writable, unnamed or
// under a hidden name beside its final one. Destroyed before Place, it
// leaves nothing.
class PendingOutput : public OpenFile {
 public:
  // Puts the file on its final name, replacing what is there (a link of
  // that name is replaced, never followed).
  virtual void Place() = 0;
};

// The result of opening an existing file: the file, or why it did not open.
class Opened {
 public:
  Opened(std::unique_ptr<OpenFile> file) : file_(std::move(file)) {}  // NOLINT: a file is an open that worked
  Opened(FileError why) : error_(std::move(why)) {}                   // NOLINT: so is its failure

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

// What a name in a folder is.
struct FolderEntry {
  enum Kind { Missing, Regular, Link, Folder, Other };
  Kind kind = Missing;
  std::uint64_t length = 0;
  FileIdentity identity;
  unsigned mode = 0;  // permission bits
};

// One folder held open, so that everything in it is looked at, opened,
// created, renamed and removed relative to the held folder: a link planted
// in its path, or the folder moved and replaced under its name, changes
// nothing for whoever holds it. Names are single components.
class Folder {
 public:
  virtual ~Folder() = default;
  // The folder's full path as opened, for messages.
  virtual const std::string& ShownPath() const = 0;
  // `name` looked at without following a link (Link when it is one).
  virtual FolderEntry Look(const std::string& name) = 0;
  // `name` looked at through a link: what it leads to (Missing for a
  // dangling link).
  virtual FolderEntry LookThrough(const std::string& name) = 0;
  // Every name in the folder, read once.
  virtual std::vector<std::string> Names() = 0;
  // Whether a split is writing into this folder right now (it holds the
  // write lock). When not, the folder is held for reading from then on, for
  // as long as this object lives, so that no split starts meanwhile.
  virtual bool BeingWritten() = 0;
  // Takes the write lock for as long as this object lives; false when
  // another holds the folder (writing or reading).
  virtual bool LockForWriting() = 0;
  // After LockForWriting failed: whether only readers (merges, checks) hold
  // the folder, rather than a writer (with share modes: a handle that shares
  // reading opens where the writer's, which shares nothing, would not).
  virtual bool HeldForReading() = 0;
  // The regular file `name`, opened for reading while others may read but
  // not write. A link, a FIFO, a device or a folder is refused (NotRegular)
  // and never waited on. Never raises.
  virtual Opened OpenRead(const std::string& name) = 0;
  // A new file `name`, never an existing file or link, open for writing (and
  // reading, so that a second handle of it reads what is written) with
  // exactly the permission bits `mode` whatever the umask; without a mode,
  // with what the system gives a new file. Errors name `shownPath`.
  virtual std::unique_ptr<OpenFile> CreateNew(const std::string& name, const std::string& shownPath,
                                              std::optional<unsigned> mode) = 0;
  // Removes the file `name`; a missing one is fine.
  virtual void Remove(const std::string& name) = 0;
  // Moves `name` from this folder to `toName` in `into` (this folder or
  // another held by the same service on the same volume), atomically
  // replacing `toName` (a link there is replaced, not followed). Errors name
  // `shownPath`.
  virtual void MoveTo(const std::string& name, Folder& into, const std::string& toName,
                      const std::string& shownPath) = 0;
  // The folder `name` in this one, made when it is missing, and held. A link
  // under that name is refused (Link), a file or anything else too (Exists):
  // nothing is made or written through them.
  virtual std::unique_ptr<Folder> MakeSubfolder(const std::string& name) = 0;
  // Removes the empty folder `name`; false when it is not empty, not a
  // folder or cannot be removed.
  virtual bool RemoveSubfolder(const std::string& name) = 0;
  // A file that will become `name` in this folder, with the permission bits
  // `mode`. Hidden outputs that an earlier, killed merge of the same name
  // left (no running merge holds them) are removed first. It names itself
  // `shownPath`.
  virtual std::unique_ptr<PendingOutput> CreateOutput(const std::string& name, const std::string& shownPath,
                                                      unsigned mode) = 0;
  // For the service that holds it: the system's own handle of the folder.
  virtual PlatformHandle Handle() const { return {}; }
};

// When the file service's own fast copy is taken: wherever the system has
// one, or only where it is not known to be slower than a buffer. Streaming
// is for a long run of bytes into one file: the fastest way the service has
// for it (a buffer where its own way is slower, a large pipe on Linux's
// ext4), still sharing blocks where the file system can.
enum class FastCopy { Always, UnlessSlower, Streaming };

// What a path names, looked at through links.
enum class PathKind { Missing, Regular, Folder, Special };

class FileService {
 public:
  virtual ~FileService() = default;
  // Opens an existing file for reading, admitting no other opener while it
  // is open (InUse when another holds it). It may be reached through a
  // link. Never raises.
  virtual Opened OpenReadExclusive(const std::string& path) = 0;
  // Opens a regular file that is not a link for reading while others may
  // read but not write (a piece or a name file). Never raises.
  virtual Opened OpenReadDenyWrite(const std::string& path) = 0;
  // Holds the folder `path`. With `followLast` false, a link as the last
  // component is refused (Link) rather than followed.
  virtual std::unique_ptr<Folder> OpenFolder(const std::string& path, bool followLast = true) = 0;
  // Makes the folder `path` when it is missing and holds it, never following
  // a link in its last component; `*made` says whether it was made here.
  virtual std::unique_ptr<Folder> MakeFolder(const std::string& path, bool* made) = 0;
  // Removes an empty folder; false when it is not empty or cannot be removed.
  virtual bool RemoveEmptyFolder(const std::string& path) = 0;
  virtual PathKind KindOf(const std::string& path) = 0;
  // Moves up to `limit` bytes from `from`'s position to `to`'s in the
  // system's own fast way, both positions advancing. Nothing when the two
  // files cannot be copied that way (the caller copies through a buffer
  // then), or, with FastCopy::UnlessSlower, when that way is slower than a
  // buffer there; 0 at the end of `from`.
  virtual std::optional<std::uint64_t> CopyFast(OpenFile& /*from*/, OpenFile& /*to*/, std::uint64_t /*limit*/,
                                                FastCopy /*when*/) {
    return std::nullopt;
  }

  // Whether a regular file (or anything but a folder) of that name exists.
  bool Exists(const std::string& path) {
    const PathKind kind = KindOf(path);
    return kind == PathKind::Regular || kind == PathKind::Special;
  }
  bool IsFolder(const std::string& path) { return KindOf(path) == PathKind::Folder; }
};

// For the platforms' services: the one maker of random temporary names,
// `prefix` and twelve hex digits, then ".tmp"; and the start of a merge
// output's hidden temporary names, "." and the output's name cut short
// enough that the random tail fits a file name, then ".".
std::string TemporaryName(const std::string& prefix);
std::string OutputTemporaryPrefix(const std::string& outputName);

// The size of a memory page, for buffers the system copies fastest into.
// Provided by the platform.
std::size_t MemoryPageSize();
// The process's current folder as a full path; empty when it cannot be
// had. Provided by the platform.
std::string CurrentFolder();

}  // namespace fendrill
