#include "file_service.h"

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

Opened OpenLocked(const std::string& path, int lockOp) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Opened(AbsolutePath(path), errno);
  struct stat st {};
  int e = 0;
  if (::fstat(fd, &st) != 0) e = errno;
  else if (S_ISDIR(st.st_mode)) e = EISDIR;
  else if (::flock(fd, lockOp | LOCK_NB) != 0) e = errno;
  if (e != 0) {
    ::close(fd);
    return Opened(AbsolutePath(path), e);
  }
  return Opened(std::make_unique<PosixFile>(fd, AbsolutePath(path)));
}

class PosixFolder final : public FolderReader {
 public:
  PosixFolder(int fd) : fd_(fd) {}
  ~PosixFolder() override { ::close(fd_); }
  PosixFolder(const PosixFolder&) = delete;
  PosixFolder& operator=(const PosixFolder&) = delete;

  std::optional<std::uint64_t> FileLength(const std::string& name) override {
    struct stat st {};
    if (::fstatat(fd_, name.c_str(), &st, 0) != 0 || S_ISDIR(st.st_mode)) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
  }

 private:
  int fd_;
};

}  // namespace

std::unique_ptr<FolderReader> PosixFileService::OpenFolder(const std::string& path) {
  const int fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) ThrowFileError(path);
  return std::make_unique<PosixFolder>(fd);
}

std::string OpenFile::FileName() const { return BaseName(FullPath()); }

Opened PosixFileService::OpenReadExclusive(const std::string& path) {
  return OpenLocked(path, LOCK_EX);
}

Opened PosixFileService::OpenReadDenyWrite(const std::string& path) {
  return OpenLocked(path, LOCK_SH);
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
