#include "file_service.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <random>

#include "paths.h"

namespace fendrill {

namespace {

class PosixFile final : public OpenFile {
 public:
  PosixFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixFile() override { ::close(fd_); }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  std::size_t Read(std::span<char> buffer) override {
    std::size_t done = 0;
    while (done < buffer.size()) {
      ssize_t n = ::read(fd_, buffer.data() + done, buffer.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        ThrowFileError(path_);
      }
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    return done;
  }

  void Write(std::span<const char> bytes) override {
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        ThrowFileError(path_);
      }
      done += static_cast<std::size_t>(n);
    }
  }

  std::uint64_t Length() const override {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) ThrowFileError(path_);
    return static_cast<std::uint64_t>(st.st_size);
  }

  void Rewind() override {
    if (::lseek(fd_, 0, SEEK_SET) < 0) ThrowFileError(path_);
  }

  void Sync() override {
    if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) ThrowFileError(path_);
  }

  const std::string& FullPath() const override { return path_; }
  int NativeHandle() const override { return fd_; }

 private:
  int fd_;
  std::string path_;
};

// Opens only a regular file: O_NONBLOCK so that a FIFO never waits for a
// writer, and the kind checked on the open descriptor, so that a device or a
// FIFO is never read. `noFollow` refuses a symbolic link as the last part.
Opened OpenLocked(const std::string& path, int lockOp, bool noFollow) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (noFollow ? O_NOFOLLOW : 0));
  if (fd < 0) {
    int e = errno;
    // ELOOP from O_NOFOLLOW means the last part is a link; a loop in the
    // folders above keeps its own reason.
    struct stat link {};
    if (e == ELOOP && noFollow && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) e = kNotRegular;
    return Opened(AbsolutePath(path), e);
  }
  struct stat st {};
  int e = 0;
  if (::fstat(fd, &st) != 0) e = errno;
  else if (S_ISDIR(st.st_mode)) e = EISDIR;
  else if (!S_ISREG(st.st_mode)) e = kNotRegular;
  else if (::flock(fd, lockOp | LOCK_NB) != 0) e = errno;
  if (e != 0) {
    ::close(fd);
    return Opened(AbsolutePath(path), e);
  }
  // Regular files never block; reads may go on as usual.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return Opened(std::make_unique<PosixFile>(fd, AbsolutePath(path)));
}

class PosixFolder final : public FolderReader {
 public:
  PosixFolder(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixFolder() override { ::close(fd_); }
  PosixFolder(const PosixFolder&) = delete;
  PosixFolder& operator=(const PosixFolder&) = delete;

  std::optional<std::uint64_t> FileLength(const std::string& name) override {
    const FolderEntry e = Look(name);
    if (e.kind != FolderEntry::Regular) return std::nullopt;
    return e.length;
  }

  FolderEntry Look(const std::string& name) override {
    FolderEntry e;
    struct stat st {};
    if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return e;
    e.kind = S_ISREG(st.st_mode) ? FolderEntry::Regular
             : S_ISLNK(st.st_mode) ? FolderEntry::Link
                                   : FolderEntry::Other;
    e.length = static_cast<std::uint64_t>(st.st_size);
    e.device = st.st_dev;
    e.inode = st.st_ino;
    e.mode = st.st_mode & 07777;
    return e;
  }

  std::vector<std::string> Names() override { return FolderNames(fd_, path_); }

  bool BeingWritten() override {
    if (locked_) return false;
    // Held shared for as long as this lives: a split starting meanwhile
    // sees the set is in use.
    if (::flock(fd_, LOCK_SH | LOCK_NB) == 0) {
      locked_ = true;
      return false;
    }
    return errno == EWOULDBLOCK;
  }

  int Descriptor() const override { return fd_; }
  const std::string& Path() const override { return path_; }

 private:
  int fd_;
  std::string path_;
  bool locked_ = false;
};

// The merge's output until it is placed.
class PendingOutput final : public OpenFile {
 public:
  PendingOutput(int folderFd, int fd, std::string hidden, std::string shown)
      : folderFd_(folderFd), file_(fd, std::move(shown)), hidden_(std::move(hidden)) {}
  ~PendingOutput() override {
    if (!placed_ && !hidden_.empty()) ::unlinkat(folderFd_, hidden_.c_str(), 0);
    ::close(folderFd_);
  }
  PendingOutput(const PendingOutput&) = delete;
  PendingOutput& operator=(const PendingOutput&) = delete;

  std::size_t Read(std::span<char> b) override { return file_.Read(b); }
  void Write(std::span<const char> b) override { file_.Write(b); }
  std::uint64_t Length() const override { return file_.Length(); }
  void Rewind() override { file_.Rewind(); }
  void Sync() override { file_.Sync(); }
  const std::string& FullPath() const override { return file_.FullPath(); }
  int NativeHandle() const override { return file_.NativeHandle(); }

  void Place() {
    const std::string base = BaseName(FullPath());
    if (hidden_.empty()) {
      // An unnamed file gets a name by linking; a link cannot replace, so
      // it goes to a hidden name first and is renamed over the output.
      const std::string proc = "/proc/self/fd/" + std::to_string(NativeHandle());
      static thread_local std::mt19937_64 rng{std::random_device{}()};
      for (int attempt = 0; attempt < 100 && hidden_.empty(); ++attempt) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, ".%012llx.tmp",
                      static_cast<unsigned long long>(rng() & 0xffffffffffffULL));
        const std::string name = OutputTemporaryPrefix(base) + suffix;
        if (::linkat(AT_FDCWD, proc.c_str(), folderFd_, name.c_str(), AT_SYMLINK_FOLLOW) == 0) hidden_ = name;
        else if (errno != EEXIST) ThrowFileError(FullPath());
      }
      if (hidden_.empty()) ThrowFileError(FullPath(), EEXIST);
    }
    if (::renameat(folderFd_, hidden_.c_str(), folderFd_, base.c_str()) != 0) ThrowFileError(FullPath());
    placed_ = true;
  }

 private:
  int folderFd_;
  PosixFile file_;
  std::string hidden_;
  bool placed_ = false;
};

}  // namespace

std::string OutputTemporaryPrefix(const std::string& outputName) {
  std::string prefix = "." + outputName;
  constexpr std::size_t kLongest = 160;
  if (prefix.size() > kLongest) {
    std::size_t cut = kLongest;
    while (cut > 1 && (static_cast<unsigned char>(prefix[cut]) & 0xC0) == 0x80) --cut;
    prefix.resize(cut);
  }
  return prefix;
}

std::unique_ptr<OpenFile> FileService::CreateOutput(const std::string& outputPath, unsigned mode) {
  const std::string folder = FolderOf(outputPath);
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) ThrowFileError(outputPath);
  const std::string prefix = OutputTemporaryPrefix(BaseName(outputPath)) + ".";
  try {
    // Left by a merge that was killed: no one holds its lock any more.
    for (const auto& name : FolderNames(dir, folder)) {
      if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
          name.compare(name.size() - 4, 4, ".tmp") != 0)
        continue;
      const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) continue;
      struct stat st {};
      if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
        ::unlinkat(dir, name.c_str(), 0);
      ::close(fd);
    }
  } catch (const FileError&) {
    // Tidying is not worth failing the merge for.
  }
  const mode_t bits = static_cast<mode_t>(mode & 07777);
  int fd = ::openat(dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, bits);
  std::string hidden;
  if (fd < 0) {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
      char suffix[24];
      std::snprintf(suffix, sizeof suffix, "%012llx.tmp",
                    static_cast<unsigned long long>(rng() & 0xffffffffffffULL));
      hidden = prefix + suffix;
      fd = ::openat(dir, hidden.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, bits);
      if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
      const int e = errno;
      ::close(dir);
      ThrowFileError(outputPath, e);
    }
    ::flock(fd, LOCK_EX | LOCK_NB);
  }
  auto out = std::make_unique<PendingOutput>(dir, fd, hidden, AbsolutePath(outputPath));
  if (::fchmod(fd, bits) != 0) ThrowFileError(outputPath);
  return out;
}

void FileService::PlaceOutput(OpenFile& output) {
  auto* pending = dynamic_cast<PendingOutput*>(&output);
  if (!pending) ThrowFileError(output.FullPath(), EINVAL);
  pending->Place();
}

std::vector<std::string> FolderNames(int folderFd, const std::string& shownPath) {
  const int own = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (own < 0) ThrowFileError(shownPath);
  DIR* d = ::fdopendir(own);
  if (!d) {
    ::close(own);
    ThrowFileError(shownPath);
  }
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(d);
  return names;
}

std::unique_ptr<OpenFile> WrapDescriptor(int fd, std::string shownPath) {
  return std::make_unique<PosixFile>(fd, std::move(shownPath));
}

std::unique_ptr<FolderReader> PosixFileService::OpenFolder(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) ThrowFileError(path);
  return std::make_unique<PosixFolder>(fd, AbsolutePath(path));
}

std::unique_ptr<OpenFile> FileService::CreateNewAt(int folderFd, const std::string& name,
                                                   const std::string& shownPath, unsigned mode) {
  const int fd = ::openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          static_cast<mode_t>(mode & 0777));
  if (fd < 0) ThrowFileError(shownPath);
  // The umask only narrows the bits at creation; set them exactly.
  if (::fchmod(fd, static_cast<mode_t>(mode & 0777)) != 0) {
    const int e = errno;
    ::close(fd);
    ::unlinkat(folderFd, name.c_str(), 0);
    ThrowFileError(shownPath, e);
  }
  return std::make_unique<PosixFile>(fd, shownPath);
}

std::string OpenFile::FileName() const { return BaseName(FullPath()); }

Opened PosixFileService::OpenReadExclusive(const std::string& path) {
  return OpenLocked(path, LOCK_EX, false);
}

Opened PosixFileService::OpenReadDenyWrite(const std::string& path) {
  return OpenLocked(path, LOCK_SH, true);
}

std::unique_ptr<OpenFile> PosixFileService::CreateForWrite(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) ThrowFileError(path);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int e = errno;
    ::close(fd);
    ThrowFileError(path, e);
  }
  return std::make_unique<PosixFile>(fd, AbsolutePath(path));
}

std::unique_ptr<OpenFile> PosixFileService::CreateTemporary(const std::string& folder,
                                                            const std::string& prefix) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".%012llx.tmp",
                  static_cast<unsigned long long>(rng() & 0xffffffffffffULL));
    std::string path = JoinPath(folder, prefix + suffix);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::flock(fd, LOCK_EX | LOCK_NB);
      return std::make_unique<PosixFile>(fd, AbsolutePath(path));
    }
    if (errno != EEXIST) ThrowFileError(path);
  }
  ThrowFileError(JoinPath(folder, prefix), EEXIST);
}

bool PosixFileService::Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool PosixFileService::IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PosixFileService::IsSpecial(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode);
}

void PosixFileService::MakeFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) == 0) return;
  int e = errno;
  if (e == EEXIST && IsFolder(path)) return;
  // EEXIST here: the name is taken by a file.
  ThrowFileError(path, e);
}

void PosixFileService::Remove(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) ThrowFileError(path);
}

bool PosixFileService::RemoveEmptyFolder(const std::string& path) {
  return ::rmdir(path.c_str()) == 0;
}

void PosixFileService::Rename(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) ThrowFileError(to);
}

LocalTime PosixFileService::Now() {
  std::time_t t = std::time(nullptr);
  std::tm tm {};
  ::localtime_r(&t, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

}  // namespace fendrill
