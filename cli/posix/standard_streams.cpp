#include "standard_streams.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "error_report.h"
#include "stop_signals.h"
#include "cli_texts.h"
#include "native_file_service.h"
#include "stop.h"

namespace fendrill::cli {

namespace {

class Stream final : public OpenFile {
 public:
  Stream(int fd, std::string_view name) : fd_(fd), name_(name) {}

  std::size_t Read(std::span<char> buffer) override {
    std::size_t done = 0;
    // A pipe hands over what it has: read on until the buffer is full or
    // the writer has closed, as a piece needs its whole length.
    while (done < buffer.size()) {
      WaitUntil(POLLIN);
      const ssize_t n = ::read(fd_, buffer.data() + done, buffer.size() - done);
      if (n < 0) {
        // Only the stop signals interrupt a call here (their handlers do not
        // restart it): a pipe that stays silent must not hold the stop up.
        if (errno == EINTR) throw OperationStopped();
        ThrowFileError(name_);
      }
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    return done;
  }

  void Write(std::span<const char> bytes) override {
    std::size_t done = 0;
    while (done < bytes.size()) {
      WaitUntil(POLLOUT);
      const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n < 0) {
        // As for a read: a reader that stops reading must not hold it up.
        if (errno == EINTR) throw OperationStopped();
        ThrowFileError(name_);
      }
      done += static_cast<std::size_t>(n);
    }
  }

  std::uint64_t Length() const override { return 0; }
  void Rewind() override {}
  const std::string& FullPath() const override { return name_; }
  PlatformHandle Handle() const override { return {fd_}; }
  std::optional<FileIdentity> Identity() const override { return DescriptorIdentity(fd_); }

 private:
  // A stop signal ends the wait, whenever it came.
  void WaitUntil(short events) {
    if (!WaitForDescriptor(fd_, events)) throw OperationStopped();
  }

  int fd_;
  std::string name_;
};

bool g_closedAtStart[3] = {};

}  // namespace

void OpenClosedStandardStreams() {
  for (int fd = 0; fd < 3; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is this one: those below it are open by now.
    const int opened = ::open("/dev/null", O_RDWR);
    if (opened != fd) {
      // Nothing to open: leave the program no chance of writing data
      // where a standard stream is expected.
      ::_exit(kExitFileError);
    }
    g_closedAtStart[fd] = true;
  }
}

bool WasClosedAtStart(int fd) { return fd >= 0 && fd < 3 && g_closedAtStart[fd]; }

FileError ClosedStreamError(int fd) {
  return FileError(std::string(fd == STDIN_FILENO ? texts::kCliStandardInput : texts::kCliStandardOutput), FileFault::NotOpen, EBADF,
                   std::string(texts::kCliStreamClosed));
}

std::unique_ptr<OpenFile> StandardInput() {
  return std::make_unique<Stream>(STDIN_FILENO, texts::kCliStandardInput);
}

std::unique_ptr<OpenFile> StandardOutput() {
  return std::make_unique<Stream>(STDOUT_FILENO, texts::kCliStandardOutput);
}

}  // namespace fendrill::cli
