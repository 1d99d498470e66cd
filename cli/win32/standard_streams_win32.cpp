// Standard input and output on Windows: the process's standard handles,
// read and written as they are (no text translation), a pipe's end read as
// the end of the stream. A stop (Ctrl+C) cancels a read or a write that
// waits on a pipe.
#include "standard_streams.h"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>

#include "cli_texts.h"
#include "stop.h"
#include "win32/stop_event.h"

namespace fendrill::cli {

namespace {

constexpr DWORD kLargestTransfer = 1u << 30;

class Stream final : public OpenFile {
 public:
  Stream(DWORD which, std::string_view name) : h_(::GetStdHandle(which)), name_(name) {}

  std::size_t Read(std::span<char> buffer) override {
    std::size_t done = 0;
    // A pipe hands over what it has: read on until the buffer is full or
    // the writer has closed, as a piece needs its whole length.
    while (done < buffer.size()) {
      DWORD want = static_cast<DWORD>(std::min<std::size_t>(buffer.size() - done, kLargestTransfer));
      if (::GetFileType(h_) == FILE_TYPE_PIPE) {
        // Only what is there is read, so that a stop is heard while the
        // writer is silent (not every system cancels a waiting read).
        const std::optional<DWORD> ready = WaitForPipeData();
        if (!ready) break;
        want = std::min(want, *ready);
      }
      DWORD got = 0;
      if (!::ReadFile(h_, buffer.data() + done, want, &got, nullptr)) {
        const DWORD e = ::GetLastError();
        if (e == ERROR_OPERATION_ABORTED) throw OperationStopped();
        if (e == ERROR_BROKEN_PIPE || e == ERROR_HANDLE_EOF) break;
        ThrowFileError(name_, static_cast<int>(e));
      }
      if (got == 0) break;
      done += got;
    }
    return done;
  }

  void Write(std::span<const char> bytes) override {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, kLargestTransfer));
      DWORD put = 0;
      if (!::WriteFile(h_, bytes.data() + done, want, &put, nullptr)) {
        const DWORD e = ::GetLastError();
        if (e == ERROR_OPERATION_ABORTED) throw OperationStopped();
        ThrowFileError(name_, static_cast<int>(e));
      }
      done += put;
    }
  }

  // The bytes a pipe holds, once it holds some; nothing at its end (the
  // writer closed it). A stop raises.
  std::optional<DWORD> WaitForPipeData() {
    const HANDLE stop = win32::StopEvent();
    for (;;) {
      DWORD available = 0;
      if (!::PeekNamedPipe(h_, nullptr, 0, nullptr, &available, nullptr)) {
        const DWORD e = ::GetLastError();
        if (e == ERROR_BROKEN_PIPE) return std::nullopt;
        // Not a pipe that can be looked into: the read itself waits.
        return kLargestTransfer;
      }
      if (available > 0) return available;
      if (stop ? ::WaitForSingleObject(stop, 10) == WAIT_OBJECT_0 : (::Sleep(10), false)) throw OperationStopped();
    }
  }

  std::uint64_t Length() const override { return 0; }
  void Rewind() override {}
  const std::string& FullPath() const override { return name_; }
  std::optional<FileIdentity> Identity() const override {
    // A stream redirected to a file is that file: the merge must not write
    // into one of its own pieces through it.
    if (::GetFileType(h_) != FILE_TYPE_DISK) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(h_, &info)) return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber,
                        (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
  }

 private:
  HANDLE h_;
  std::string name_;
};

bool g_closedAtStart[3] = {};

bool IsClosed(DWORD which) {
  const HANDLE h = ::GetStdHandle(which);
  return h == nullptr || h == INVALID_HANDLE_VALUE;
}

}  // namespace

void OpenClosedStandardStreams() {
  // Windows gives no new handle a standard stream's place, so a closed one
  // is only remembered: data is never read from or written to nothing.
  g_closedAtStart[0] = IsClosed(STD_INPUT_HANDLE);
  g_closedAtStart[1] = IsClosed(STD_OUTPUT_HANDLE);
  g_closedAtStart[2] = IsClosed(STD_ERROR_HANDLE);
}

bool WasClosedAtStart(int fd) { return fd >= 0 && fd < 3 && g_closedAtStart[fd]; }

FileError ClosedStreamError(int fd) {
  return FileError(std::string(fd == 0 ? texts::kCliStandardInput : texts::kCliStandardOutput), FileFault::NotOpen,
                   ERROR_INVALID_HANDLE, std::string(texts::kCliStreamClosed));
}

std::unique_ptr<OpenFile> StandardInput() { return std::make_unique<Stream>(STD_INPUT_HANDLE, texts::kCliStandardInput); }

std::unique_ptr<OpenFile> StandardOutput() {
  return std::make_unique<Stream>(STD_OUTPUT_HANDLE, texts::kCliStandardOutput);
}

}  // namespace fendrill::cli
