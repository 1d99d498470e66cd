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

#include "engine_texts.h"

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

std::unique_ptr<OpenFile> OpenLocked(const std::string& path, int lockOp) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  int e = 0;
  if (::fstat(fd, &st) != 0) e = errno;
  else if (S_ISDIR(st.st_mode)) e = EISDIR;
  else if (::flock(fd, lockOp | LOCK_NB) != 0) e = errno;
  if (e != 0) {
    ::close(fd);
    errno = e;
    return nullptr;
  }
  return std::make_unique<PosixFile>(fd, AbsolutePath(path));
}

}  // namespace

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

std::string DescribeFileError(const FileError& error) {
  return std::string(texts::kFileErrorHeading) + error.path() + "\n" +
         std::string(texts::kFileErrorReasonLead) + error.reason();
}

void ThrowFileError(const std::string& path) { ThrowFileError(path, errno); }

void ThrowFileError(const std::string& path, int errnoValue) {
  throw FileError(path, errnoValue, ErrnoReason(errnoValue));
}

std::string OpenFile::FileName() const { return BaseName(FullPath()); }

std::unique_ptr<OpenFile> PosixFileService::OpenReadExclusive(const std::string& path) {
  return OpenLocked(path, LOCK_EX);
}

std::unique_ptr<OpenFile> PosixFileService::OpenReadDenyWrite(const std::string& path) {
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

void PosixFileService::MakeFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) == 0) return;
  int e = errno;
  if (e == EEXIST && IsFolder(path)) return;
  ThrowFileError(path, e == EEXIST ? ENOTDIR : e);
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

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

std::string FolderOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string AbsolutePath(const std::string& path) {
  std::string full = path;
  if (full.empty() || full[0] != '/') {
    std::string cwd(4096, '\0');
    while (::getcwd(cwd.data(), cwd.size()) == nullptr) {
      if (errno != ERANGE) return path;
      cwd.resize(cwd.size() * 2);
    }
    cwd.resize(std::strlen(cwd.c_str()));
    full = JoinPath(cwd, path);
  }
  // Drop "." and empty components and fold "..", without touching the disk
  // so that a symbolic link in the name is kept as the user gave it.
  std::vector<std::string> parts;
  std::size_t i = 0;
  while (i <= full.size()) {
    std::size_t j = full.find('/', i);
    if (j == std::string::npos) j = full.size();
    std::string part = full.substr(i, j - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(std::move(part));
    }
    i = j + 1;
  }
  std::string out;
  for (const auto& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

std::vector<char> TryAllocateCopyBuffer(std::size_t size) {
  try {
    return std::vector<char>(size);
  } catch (const std::bad_alloc&) {
    return {};
  }
}

}  // namespace fendrill
