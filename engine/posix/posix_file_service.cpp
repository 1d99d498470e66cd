#include "posix_file_service.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <locale.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>

#include "clock.h"
#include "engine_texts.h"
#include "paths.h"

namespace fendrill {

// ---- Errors ---------------------------------------------------------------

FileFault FaultOfNativeCode(int e) {
  switch (e) {
    case ENOENT: return FileFault::NotFound;
    case EACCES: return FileFault::AccessDenied;
    case EPERM: return FileFault::NotPermitted;
    case ENOSPC: return FileFault::NoSpace;
    case EDQUOT: return FileFault::QuotaExceeded;
    case EROFS: return FileFault::ReadOnly;
    case EEXIST: return FileFault::Exists;
    case EISDIR: return FileFault::IsFolder;
    case ENOTDIR: return FileFault::NotFolder;
    case ENAMETOOLONG: return FileFault::NameTooLong;
    case EIO: return FileFault::InputOutput;
    case EFBIG: return FileFault::TooLarge;
    case EMFILE:
    case ENFILE: return FileFault::TooManyOpen;
    case EWOULDBLOCK: return FileFault::InUse;
    case EBADF: return FileFault::NotOpen;
    case ENOMEM: return FileFault::NoMemory;
    case EINVAL: return FileFault::Invalid;
    case ELOOP: return FileFault::Link;
    default: return FileFault::Other;
  }
}

std::string ErrnoReason(int errnoValue) {
  const FileFault fault = FaultOfNativeCode(errnoValue);
  if (fault != FileFault::Other) return FaultReason(fault, errnoValue);
  // The C library's own text in the user's language, when it has one: a text
  // no different from the C locale's is English, and never shown.
  const locale_t c = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  const locale_t user = ::duplocale(LC_GLOBAL_LOCALE);
  std::string translated;
  if (c && user) {
    const std::string english = ::strerror_l(errnoValue, c);
    const std::string local = ::strerror_l(errnoValue, user);
    if (local != english) translated = local;
  }
  if (user) ::freelocale(user);
  if (c) ::freelocale(c);
  if (!translated.empty()) return translated;
  const char* name = ::strerrorname_np(errnoValue);
  return std::string(texts::kErrnoUnknownReason) + (name ? name : "") + " (" + std::to_string(errnoValue) + ")";
}

namespace {

[[noreturn]] void Fail(const std::string& path) { ThrowFileError(path, errno); }

// ---- Clock ----------------------------------------------------------------

class PosixClock final : public Clock {
 public:
  LocalTime Now() override {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
  }
};

// ---- Names ----------------------------------------------------------------

std::optional<FileIdentity> IdentityOf(const struct stat& st) {
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

FolderEntry EntryOf(const struct stat& st) {
  FolderEntry e;
  e.kind = S_ISREG(st.st_mode)   ? FolderEntry::Regular
           : S_ISLNK(st.st_mode) ? FolderEntry::Link
           : S_ISDIR(st.st_mode) ? FolderEntry::Folder
                                 : FolderEntry::Other;
  e.length = static_cast<std::uint64_t>(st.st_size);
  e.identity = *IdentityOf(st);
  e.mode = st.st_mode & 07777;
  return e;
}

// ---- Files ----------------------------------------------------------------

class PosixFile : public OpenFile {
 public:
  PosixFile(int fd, std::string path, std::optional<std::uint64_t> lengthAtOpen = std::nullopt)
      : fd_(fd), path_(std::move(path)), lengthAtOpen_(lengthAtOpen) {}
  ~PosixFile() override { ::close(fd_); }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  std::size_t Read(std::span<char> buffer) override {
    std::size_t done = 0;
    while (done < buffer.size()) {
      const ssize_t n = ::read(fd_, buffer.data() + done, buffer.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        Fail(path_);
      }
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    return done;
  }

  std::size_t ReadAt(std::uint64_t offset, std::span<char> buffer) override {
    std::size_t done = 0;
    while (done < buffer.size()) {
      const ssize_t n = ::pread(fd_, buffer.data() + done, buffer.size() - done, static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        Fail(path_);
      }
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    return done;
  }

  void Write(std::span<const char> bytes) override {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        Fail(path_);
      }
      done += static_cast<std::size_t>(n);
    }
  }

  void WriteAt(std::uint64_t offset, std::span<const char> bytes) override {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        Fail(path_);
      }
      done += static_cast<std::size_t>(n);
    }
  }

  std::uint64_t Length() const override {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) Fail(path_);
    return static_cast<std::uint64_t>(st.st_size);
  }

  std::optional<std::uint64_t> LengthAtOpen() const override { return lengthAtOpen_; }

  void Rewind() override {
    if (::lseek(fd_, 0, SEEK_SET) < 0) Fail(path_);
  }

  void Sync() override {
    if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) Fail(path_);
  }

  void StartWriteBack(std::uint64_t offset, std::uint64_t length) override {
    ::sync_file_range(fd_, static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
  }

  std::unique_ptr<OpenFile> Duplicate() const override {
    const int own = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (own < 0) Fail(path_);
    return std::make_unique<PosixFile>(own, path_);
  }

  std::optional<FileIdentity> Identity() const override {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return std::nullopt;
    return IdentityOf(st);
  }

  std::optional<unsigned> Permissions() const override {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return std::nullopt;
    return static_cast<unsigned>(st.st_mode & 07777);
  }

  const std::string& FullPath() const override { return path_; }
  PlatformHandle Handle() const override { return {fd_}; }
  int fd() const { return fd_; }

 private:
  int fd_;
  std::string path_;
  std::optional<std::uint64_t> lengthAtOpen_;
};

// Opens only a regular file, `name` relative to `dir`: O_NONBLOCK so that a
// FIFO never waits for a writer, and the kind checked on the open
// descriptor, so that a device or a FIFO is never read. `noFollow` refuses a
// symbolic link as the last part.
Opened OpenRegular(int dir, const std::string& name, const std::string& shown, int lockOp, bool noFollow) {
  const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (noFollow ? O_NOFOLLOW : 0));
  if (fd < 0) {
    const int e = errno;
    // ELOOP from O_NOFOLLOW means the last part is a link; a loop in the
    // folders above keeps its own reason.
    struct stat link {};
    if (e == ELOOP && noFollow && ::fstatat(dir, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(link.st_mode))
      return FileError(shown, FileFault::NotRegular);
    return FileError(shown, e);
  }
  struct stat st {};
  std::optional<FileError> why;
  if (::fstat(fd, &st) != 0) why = FileError(shown, errno);
  else if (S_ISDIR(st.st_mode)) why = FileError(shown, FileFault::IsFolder, EISDIR);
  else if (!S_ISREG(st.st_mode)) why = FileError(shown, FileFault::NotRegular);
  else if (::flock(fd, lockOp | LOCK_NB) != 0) why = FileError(shown, errno);
  if (why) {
    ::close(fd);
    return *why;
  }
  // Regular files never block; reads may go on as usual. O_NONBLOCK is the
  // only status flag the open set, so clearing them all clears it alone.
  ::fcntl(fd, F_SETFL, 0);
  return std::unique_ptr<OpenFile>(std::make_unique<PosixFile>(fd, shown, static_cast<std::uint64_t>(st.st_size)));
}

// ---- A merge's output -----------------------------------------------------

class PosixPendingOutput final : public PendingOutput {
 public:
  // `folderFd` is the output's folder, owned; `hidden` the hidden name, or
  // empty for an unnamed file.
  PosixPendingOutput(int folderFd, int fd, std::string name, std::string hidden, std::string shown)
      : folderFd_(folderFd), file_(fd, std::move(shown)), name_(std::move(name)), hidden_(std::move(hidden)) {}
  ~PosixPendingOutput() override {
    if (!placed_ && !hidden_.empty()) ::unlinkat(folderFd_, hidden_.c_str(), 0);
    ::close(folderFd_);
  }
  PosixPendingOutput(const PosixPendingOutput&) = delete;
  PosixPendingOutput& operator=(const PosixPendingOutput&) = delete;

  std::size_t Read(std::span<char> b) override { return file_.Read(b); }
  std::size_t ReadAt(std::uint64_t offset, std::span<char> b) override { return file_.ReadAt(offset, b); }
  void Write(std::span<const char> b) override { file_.Write(b); }
  void WriteAt(std::uint64_t offset, std::span<const char> b) override { file_.WriteAt(offset, b); }
  std::uint64_t Length() const override { return file_.Length(); }
  void Rewind() override { file_.Rewind(); }
  void Sync() override { file_.Sync(); }
  void StartWriteBack(std::uint64_t offset, std::uint64_t length) override { file_.StartWriteBack(offset, length); }
  const std::string& FullPath() const override { return file_.FullPath(); }
  std::unique_ptr<OpenFile> Duplicate() const override { return file_.Duplicate(); }
  std::optional<FileIdentity> Identity() const override { return file_.Identity(); }
  std::optional<unsigned> Permissions() const override { return file_.Permissions(); }
  PlatformHandle Handle() const override { return file_.Handle(); }

  void Place() override {
    if (hidden_.empty()) {
      // An unnamed file gets a name by linking; a link cannot replace, so
      // it goes to a hidden name first and is renamed over the output.
      const std::string proc = "/proc/self/fd/" + std::to_string(file_.fd());
      for (int attempt = 0; attempt < 100 && hidden_.empty(); ++attempt) {
        const std::string name = TemporaryName(OutputTemporaryPrefix(name_));
        if (::linkat(AT_FDCWD, proc.c_str(), folderFd_, name.c_str(), AT_SYMLINK_FOLLOW) == 0) hidden_ = name;
        else if (errno != EEXIST) Fail(FullPath());
      }
      if (hidden_.empty()) ThrowFileError(FullPath(), FileFault::Exists);
    }
    if (::renameat(folderFd_, hidden_.c_str(), folderFd_, name_.c_str()) != 0) Fail(FullPath());
    placed_ = true;
  }

 private:
  int folderFd_;
  PosixFile file_;
  std::string name_;
  std::string hidden_;
  bool placed_ = false;
};

// ---- Folders --------------------------------------------------------------

std::vector<std::string> NamesIn(int folderFd, const std::string& shownPath) {
  const int own = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (own < 0) Fail(shownPath);
  DIR* d = ::fdopendir(own);
  if (!d) {
    ::close(own);
    Fail(shownPath);
  }
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(d);
  return names;
}

class PosixFolder final : public Folder {
 public:
  PosixFolder(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixFolder() override { ::close(fd_); }
  PosixFolder(const PosixFolder&) = delete;
  PosixFolder& operator=(const PosixFolder&) = delete;

  const std::string& ShownPath() const override { return path_; }

  FolderEntry Look(const std::string& name) override { return LookAt(name, AT_SYMLINK_NOFOLLOW); }
  FolderEntry LookThrough(const std::string& name) override { return LookAt(name, 0); }

  std::vector<std::string> Names() override { return NamesIn(fd_, path_); }

  bool BeingWritten() override {
    if (locked_) return false;
    if (::flock(fd_, LOCK_SH | LOCK_NB) == 0) {
      locked_ = true;
      return false;
    }
    return errno == EWOULDBLOCK;
  }

  bool LockForWriting() override {
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) return false;
    locked_ = true;
    return true;
  }

  bool HeldForReading() override {
    if (locked_ || ::flock(fd_, LOCK_SH | LOCK_NB) != 0) return false;
    ::flock(fd_, LOCK_UN);
    return true;
  }

  Opened OpenRead(const std::string& name) override {
    return OpenRegular(fd_, name, JoinPath(path_, name), LOCK_SH, true);
  }

  std::unique_ptr<OpenFile> CreateNew(const std::string& name, const std::string& shownPath,
                                      std::optional<unsigned> mode) override {
    const mode_t bits = static_cast<mode_t>(mode ? *mode & 0777 : 0666);
    // Readable too: a second handle of it reads what was written (a hash
    // that follows the writer).
    const int fd = ::openat(fd_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, bits);
    if (fd < 0) Fail(shownPath);
    // The umask only narrows the bits at creation; set them exactly.
    if (mode && ::fchmod(fd, bits) != 0) {
      const int e = errno;
      ::close(fd);
      ::unlinkat(fd_, name.c_str(), 0);
      ThrowFileError(shownPath, e);
    }
    return std::make_unique<PosixFile>(fd, shownPath);
  }

  void Remove(const std::string& name) override {
    if (::unlinkat(fd_, name.c_str(), 0) != 0 && errno != ENOENT) Fail(JoinPath(path_, name));
  }

  void MoveTo(const std::string& name, Folder& into, const std::string& toName, const std::string& shownPath) override {
    const PlatformHandle other = into.Handle();
    if (!other.valid()) ThrowFileError(shownPath, FileFault::Invalid);
    if (::renameat(fd_, name.c_str(), static_cast<int>(other.value), toName.c_str()) != 0) Fail(shownPath);
  }

  std::unique_ptr<Folder> MakeSubfolder(const std::string& name) override {
    const std::string shown = JoinPath(path_, name);
    if (::mkdirat(fd_, name.c_str(), 0700) != 0 && errno != EEXIST) Fail(shown);
    const int fd = ::openat(fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      const int e = errno;
      struct stat st {};
      if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        ThrowFileError(shown, S_ISLNK(st.st_mode) ? FileFault::Link : FileFault::Exists);
      ThrowFileError(shown, e);
    }
    return std::make_unique<PosixFolder>(fd, shown);
  }

  bool RemoveSubfolder(const std::string& name) override { return ::unlinkat(fd_, name.c_str(), AT_REMOVEDIR) == 0; }

  PlatformHandle Handle() const override { return {fd_}; }

  std::unique_ptr<PendingOutput> CreateOutput(const std::string& name, const std::string& shownPath,
                                              unsigned mode) override {
    RemoveAbandonedOutputs(name);
    const int dir = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (dir < 0) Fail(shownPath);
    const mode_t bits = static_cast<mode_t>(mode & 07777);
    int fd = ::openat(dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, bits);
    std::string hidden;
    if (fd < 0) {
      for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        hidden = TemporaryName(OutputTemporaryPrefix(name));
        fd = ::openat(dir, hidden.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, bits);
        if (fd < 0 && errno != EEXIST) break;
      }
      if (fd < 0) {
        const int e = errno;
        ::close(dir);
        ThrowFileError(shownPath, e);
      }
      // Held while this merge runs, so that a later one leaves it alone.
      ::flock(fd, LOCK_EX | LOCK_NB);
    }
    auto out = std::make_unique<PosixPendingOutput>(dir, fd, name, hidden, shownPath);
    if (::fchmod(fd, bits) != 0) Fail(shownPath);
    return out;
  }

 private:
  FolderEntry LookAt(const std::string& name, int flags) {
    struct stat st {};
    if (::fstatat(fd_, name.c_str(), &st, flags) != 0) return {};
    return EntryOf(st);
  }

  // Hidden outputs of `name` that a killed merge left: no one holds their
  // lock any more. Tidying is not worth failing the merge for.
  void RemoveAbandonedOutputs(const std::string& name) {
    const std::string prefix = OutputTemporaryPrefix(name);
    try {
      for (const auto& entry : Names()) {
        if (entry.size() <= prefix.size() + 4 || entry.compare(0, prefix.size(), prefix) != 0 ||
            entry.compare(entry.size() - 4, 4, ".tmp") != 0)
          continue;
        const int fd = ::openat(fd_, entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
          ::unlinkat(fd_, entry.c_str(), 0);
        ::close(fd);
      }
    } catch (const FileError&) {
    }
  }

  int fd_;
  std::string path_;
  bool locked_ = false;
};

}  // namespace

Clock& SystemClock() {
  static PosixClock clock;
  return clock;
}

Opened PosixFileService::OpenReadExclusive(const std::string& path) {
  return OpenRegular(AT_FDCWD, path, AbsolutePath(path), LOCK_EX, false);
}

Opened PosixFileService::OpenReadDenyWrite(const std::string& path) {
  return OpenRegular(AT_FDCWD, path, AbsolutePath(path), LOCK_SH, true);
}

std::unique_ptr<Folder> PosixFileService::OpenFolder(const std::string& path, bool followLast) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLast ? 0 : O_NOFOLLOW));
  if (fd < 0) {
    const int e = errno;
    // O_NOFOLLOW: a link as the last part says ELOOP, or ENOTDIR beside
    // O_DIRECTORY.
    struct stat st {};
    if (!followLast && (e == ELOOP || e == ENOTDIR) && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
      ThrowFileError(AbsolutePath(path), FileFault::Link);
    ThrowFileError(path, e);
  }
  return std::make_unique<PosixFolder>(fd, AbsolutePath(path));
}

std::unique_ptr<Folder> PosixFileService::MakeFolder(const std::string& path, bool* made) {
  *made = ::mkdir(path.c_str(), 0777) == 0;
  if (!*made) {
    const int e = errno;
    // EEXIST for anything but a folder: the name is taken by a file.
    if (e != EEXIST || KindOf(path) != PathKind::Folder) ThrowFileError(path, e);
  }
  // A link planted under the folder's name is refused, not followed.
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int e = errno;
    if (*made) ::rmdir(path.c_str());
    if (e == ENOTDIR || e == ELOOP) ThrowFileError(path, FileFault::Link);
    ThrowFileError(path, e);
  }
  return std::make_unique<PosixFolder>(fd, AbsolutePath(path));
}

bool PosixFileService::RemoveEmptyFolder(const std::string& path) { return ::rmdir(path.c_str()) == 0; }

PathKind PosixFileService::KindOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return PathKind::Missing;
  if (S_ISDIR(st.st_mode)) return PathKind::Folder;
  if (S_ISREG(st.st_mode)) return PathKind::Regular;
  return PathKind::Special;
}

namespace {

// Whether copy_file_range from `in` to `out` is known to be slower than a
// buffer. On tmpfs the kernel moves the bytes through a pipe 64 KiB at a
// time, where a plain read and write through the caller's 256 KiB buffer is
// what GNU split does, and faster. Elsewhere the kernel's copy is kept: it
// shares blocks (XFS, btrfs), copies on a server (NFS, SMB), and on ext4 its
// pipe, which takes the source's cached pages without copying them, held
// up better than a buffer when other work loaded the machine.
bool KernelCopySlower(int out) {
  struct statfs fs {};
  if (::fstatfs(out, &fs) != 0) return false;
  return fs.f_type == TMPFS_MAGIC || fs.f_type == RAMFS_MAGIC;
}

// How a long copy into `out` goes fastest. On tmpfs, through the caller's
// buffer (see KernelCopySlower). On ext4 through a large pipe of our own:
// copy_file_range writes 64 KiB at a time there (its own pipe's size), and
// every write pays the inode's lock and time update; through a 1 MiB pipe
// the same 1 GiB merge took about two thirds of the time, and from tmpfs
// less than the buffer. ext4 shares no blocks, so nothing is lost.
// Elsewhere through copy_file_range. Runs no longer than the kernel's pipe
// gain nothing from either, and are not looked at.
constexpr std::uint64_t kKernelPipeBytes = 64 << 10;
enum class StreamWay { Kernel, Buffer, Pipe };
StreamWay FastestStreamWay(int out, std::uint64_t limit) {
  if (limit <= kKernelPipeBytes) return StreamWay::Kernel;
  struct statfs fs {};
  if (::fstatfs(out, &fs) != 0) return StreamWay::Kernel;
  if (fs.f_type == TMPFS_MAGIC || fs.f_type == RAMFS_MAGIC) return StreamWay::Buffer;
  if (fs.f_type != EXT4_SUPER_MAGIC) return StreamWay::Kernel;
  // A splice cannot append (a stream opened with >>); the kernel's copy
  // refuses it too, and the buffer takes it.
  const int flags = ::fcntl(out, F_GETFL);
  return flags >= 0 && (flags & O_APPEND) == 0 ? StreamWay::Pipe : StreamWay::Kernel;
}

// The pipe a thread splices through, made on first use and kept: 1 MiB,
// the most an ordinary user may ask for by default (larger ones were slower
// again). Unusable (none at all) when the system grants no more than the
// default.
class SplicePipe {
 public:
  SplicePipe() = default;
  SplicePipe(const SplicePipe&) = delete;
  SplicePipe& operator=(const SplicePipe&) = delete;
  ~SplicePipe() { Close(); }

  bool Usable() {
    if (read_ < 0 && !refused_) Open();
    return read_ >= 0;
  }
  int ReadEnd() const { return read_; }
  int WriteEnd() const { return write_; }
  std::size_t Capacity() const { return capacity_; }
  // After a failed write the pipe may still hold bytes: they belong to no
  // one, so the next copy starts on a new pipe.
  void Close() {
    if (read_ >= 0) ::close(read_);
    if (write_ >= 0) ::close(write_);
    read_ = write_ = -1;
  }

 private:
  void Open() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    const int granted = ::fcntl(fds[1], F_SETPIPE_SZ, kWanted);
    if (granted < static_cast<int>(kWanted)) {
      ::close(fds[0]);
      ::close(fds[1]);
      refused_ = true;
      return;
    }
    read_ = fds[0];
    write_ = fds[1];
    capacity_ = static_cast<std::size_t>(granted);
  }

  static constexpr std::size_t kWanted = 1 << 20;
  int read_ = -1;
  int write_ = -1;
  std::size_t capacity_ = 0;
  bool refused_ = false;
};

thread_local SplicePipe tPipe;

// Moves up to `limit` bytes from `in` into `out` through the thread's pipe;
// the pipe is empty again on return. Nothing when the source cannot be
// spliced (the caller goes on the usual way).
std::optional<std::uint64_t> CopyThroughPipe(int in, int out, std::uint64_t limit, OpenFile& from, OpenFile& to) {
  std::uint64_t moved = 0;
  while (moved < limit) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(limit - moved, tPipe.Capacity()));
    const ssize_t got = ::splice(in, nullptr, tPipe.WriteEnd(), nullptr, want, SPLICE_F_MOVE);
    if (got < 0) {
      if (errno == EINTR) continue;
      if (moved == 0 && (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) return std::nullopt;
      Fail(from.FullPath());
    }
    if (got == 0) break;
    std::size_t left = static_cast<std::size_t>(got);
    while (left > 0) {
      const ssize_t put = ::splice(tPipe.ReadEnd(), nullptr, out, nullptr, left, SPLICE_F_MOVE);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        const int e = put < 0 ? errno : EIO;
        tPipe.Close();
        ThrowFileError(to.FullPath(), e);
      }
      left -= static_cast<std::size_t>(put);
    }
    moved += static_cast<std::uint64_t>(got);
  }
  return moved;
}

}  // namespace

std::optional<std::uint64_t> PosixFileService::CopyFast(OpenFile& from, OpenFile& to, std::uint64_t limit,
                                                        FastCopy when) {
  const PlatformHandle in = from.Handle(), out = to.Handle();
  if (!in.valid() || !out.valid()) return std::nullopt;
  if (when == FastCopy::UnlessSlower && KernelCopySlower(static_cast<int>(out.value))) return std::nullopt;
  if (when == FastCopy::Streaming) {
    const StreamWay way = FastestStreamWay(static_cast<int>(out.value), limit);
    if (way == StreamWay::Buffer) return std::nullopt;
    if (way == StreamWay::Pipe && tPipe.Usable()) {
      const std::optional<std::uint64_t> n =
          CopyThroughPipe(static_cast<int>(in.value), static_cast<int>(out.value), limit, from, to);
      if (n) return n;
    }
  }
  for (;;) {
    const ssize_t n = ::copy_file_range(static_cast<int>(in.value), nullptr, static_cast<int>(out.value), nullptr,
                                        static_cast<std::size_t>(limit), 0);
    if (n >= 0) return static_cast<std::uint64_t>(n);
    if (errno == EINTR) continue;
    // Not every pair of files can be copied in the kernel (other file
    // systems, special files); the caller's buffer does the rest.
    if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF ||
        errno == ETXTBSY || errno == EPERM)
      return std::nullopt;
    // Say which side failed: a read error names the source.
    const int e = errno;
    ThrowFileError(e == ENOSPC || e == EFBIG || e == EDQUOT ? to.FullPath() : from.FullPath(), e);
  }
}

void ThrowFileError(const std::string& path) { ThrowFileError(path, errno); }

std::size_t MemoryPageSize() {
  const long page = ::sysconf(_SC_PAGESIZE);
  return page > 0 ? static_cast<std::size_t>(page) : 4096;
}

std::string CurrentFolder() {
  std::vector<char> buf(4096);
  for (;;) {
    if (::getcwd(buf.data(), buf.size())) return buf.data();
    if (errno != ERANGE) return {};
    buf.resize(buf.size() * 2);
  }
}

std::optional<FileIdentity> DescriptorIdentity(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  return IdentityOf(st);
}

}  // namespace fendrill
