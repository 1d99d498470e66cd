/*
 * Connects the recovery code to real files in one folder. FolderInput reads by file index and
 * offset, while FolderOutput creates files under hidden names and hands out an FdSink to fill
 * each. Both rest on a few slot functions that have one body for Windows and one for POSIX, so the
 * classes themselves are shared. WriteRecovery and RepairFolder drive them in a fixed order:
 * produce everything under hidden names, then Commit. An output destroyed without a Commit removes
 * its hidden files.
 */
#include "par2_folder.h"

#include "test_support.h"

#ifdef _WIN32
#include <windows.h>

#include "win32/wide_text.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>

namespace fendrill::test {

namespace fs = std::filesystem;

#ifdef _WIN32
// The same bridge on Windows handles: reads and writes name their offsets,
// so several threads share a handle as they share a descriptor with pread.
namespace {
constexpr int kNoFile = -1;

std::wstring Wide(const std::string& path) {
  std::optional<std::wstring> w = win32::SystemPath(path);
  if (!w) throw std::runtime_error("not a UTF-8 path: " + path);
  return *w;
}

// Splits the offset into two 32-bit halves: 0x100000010 becomes Offset 0x10 and OffsetHigh 1.
OVERLAPPED At(std::uint64_t offset) {
  OVERLAPPED ov{};
  ov.Offset = static_cast<DWORD>(offset);
  ov.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return ov;
}

// Widening through intptr_t first extends the sign, so the slot becomes a handle of full pointer
// width again.
HANDLE HandleOf(int slot) { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(slot)); }

int OpenForReading(const std::string& path) {
  // All three sharing rights are granted, so an open input does not stop others from opening the
  // file for writing or from deleting it.
  HANDLE h = ::CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // A kernel handle keeps to 32 bits even in a 64-bit process (so that a
  // 32-bit one can share it): it fits the descriptor's slot.
  return h == INVALID_HANDLE_VALUE ? kNoFile : static_cast<int>(reinterpret_cast<std::intptr_t>(h));
}

void Close(int slot) { ::CloseHandle(HandleOf(slot)); }

std::optional<std::uint64_t> LengthOf(int slot) {
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(HandleOf(slot), &size)) return std::nullopt;
  return static_cast<std::uint64_t>(size.QuadPart);
}

// Bytes read at `offset`; fewer only at the end; -1 on a failure.
long long ReadSome(int slot, std::uint64_t offset, char* out, std::size_t size) {
  OVERLAPPED ov = At(offset);
  DWORD got = 0;
  // The system call takes a 32-bit count, so a request is capped at 1 GiB. ReadAt loops and asks
  // again for the rest.
  const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  // A read that names an offset at or past the end fails with ERROR_HANDLE_EOF. It is turned into
  // 0 so that ReadAt sees the end of the file and not an error.
  if (!::ReadFile(HandleOf(slot), out, want, &got, &ov)) return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
  return got;
}

// May write less than asked because of the same cap; FdSink::WriteAt goes on from where it
// stopped.
long long WriteSome(int slot, std::uint64_t offset, const char* bytes, std::size_t size) {
  OVERLAPPED ov = At(offset);
  DWORD put = 0;
  const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  if (!::WriteFile(HandleOf(slot), bytes, want, &put, &ov)) return -1;
  return put;
}

int CreateSized(const std::string& path, std::uint64_t length) {
  // CREATE_NEW fails when the name exists, so a file already there is not overwritten.
  HANDLE h = ::CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return kNoFile;
  LARGE_INTEGER end{};
  end.QuadPart = static_cast<LONGLONG>(length);
  // SetEndOfFile puts the end at the current position, so the pointer has to be moved first.
  if (!::SetFilePointerEx(h, end, nullptr, FILE_BEGIN) || !::SetEndOfFile(h)) {
    ::CloseHandle(h);
    throw std::runtime_error("cannot size " + path);
  }
  return static_cast<int>(reinterpret_cast<std::intptr_t>(h));
}

void RemoveFile(const std::string& path) { ::DeleteFileW(Wide(path).c_str()); }
}  // namespace
#else
namespace {
// The same value that open returns on failure, so OpenForReading can pass its result straight on.
constexpr int kNoFile = -1;

int OpenForReading(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }

void Close(int fd) { ::close(fd); }

std::optional<std::uint64_t> LengthOf(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

long long ReadSome(int fd, std::uint64_t offset, char* out, std::size_t size) {
  // pread takes its own offset and leaves the descriptor's position alone, so threads can share
  // one descriptor.
  return ::pread(fd, out, size, static_cast<off_t>(offset));
}

long long WriteSome(int fd, std::uint64_t offset, const char* bytes, std::size_t size) {
  return ::pwrite(fd, bytes, size, static_cast<off_t>(offset));
}

int CreateSized(const std::string& path, std::uint64_t length) {
  // O_EXCL makes the call fail on an existing name, as CREATE_NEW does on Windows.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return kNoFile;
  if (::ftruncate(fd, static_cast<off_t>(length)) != 0) throw std::runtime_error("cannot size " + path);
  return fd;
}

void RemoveFile(const std::string& path) { ::unlink(path.c_str()); }
}  // namespace
#endif

FolderInput::FolderInput(std::string dir, std::vector<std::string> names)
    : dir_(std::move(dir)), names_(std::move(names)) {
  // A file that cannot be opened still gets an entry, kNoFile, so an index means the same file in
  // fds_ and names_.
  for (const auto& n : names_) fds_.push_back(OpenForReading(dir_ + "/" + n));
}

FolderInput::~FolderInput() {
  for (int fd : fds_)
    if (fd != kNoFile) Close(fd);
}

std::optional<std::uint64_t> FolderInput::Length(std::size_t file) {
  // at() throws on an index out of range, which also covers the unchecked access on the next line.
  if (fds_.at(file) == kNoFile) return std::nullopt;
  return LengthOf(fds_[file]);
}

// Fills `out` as far as the file goes. A short count means that the file ended, and a file that
// could not be opened reads as 0 bytes; a failed read throws.
std::size_t FolderInput::ReadAt(std::size_t file, std::uint64_t offset, std::span<char> out) {
  if (fds_.at(file) == kNoFile) return 0;
  std::size_t done = 0;
  while (done < out.size()) {
    // One call may return less than asked. If 100 bytes are wanted at offset 50 and 60 arrive, the
    // next call asks for 40 at offset 110.
    const long long n = ReadSome(fds_[file], offset + done, out.data() + done, out.size() - done);
    if (n < 0) throw std::runtime_error("read failed: " + names_[file]);
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

namespace {
// Owns its slot and closes it when destroyed. The Windows handle does not share deletion, so a
// sink must be gone before its file is renamed by Commit or removed by the FolderOutput
// destructor.
class FdSink : public par2::Par2Sink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  ~FdSink() override { Close(fd_); }
  void WriteAt(std::uint64_t offset, std::span<const char> bytes) override {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const long long n = WriteSome(fd_, offset + done, bytes.data() + done, bytes.size() - done);
      // Zero bytes written counts as a failure too, because the loop would otherwise never end.
      if (n <= 0) throw std::runtime_error("write failed");
      done += static_cast<std::size_t>(n);
    }
  }

 private:
  int fd_;
};
// "h.bin.par2" becomes ".h.bin.par2.part", which RecoveryFilesIn does not list.
std::string Hidden(const std::string& name) { return "." + name + ".part"; }
}  // namespace

// If a rename in Commit throws, committed_ is still false: files already renamed stay, and those
// still hidden are removed here.
FolderOutput::~FolderOutput() {
  if (committed_) return;
  for (const auto& n : names_) RemoveFile(dir_ + "/" + Hidden(n));
}

std::unique_ptr<par2::Par2Sink> FolderOutput::Create(const std::string& name, std::uint64_t length) {
  // With a slash the dot would land before the folder and not the file name: "sub/a" would become
  // ".sub/a.part".
  if (name.find('/') != std::string::npos) throw std::runtime_error("a name with a slash: " + name);
  const int fd = CreateSized(dir_ + "/" + Hidden(name), length);
  if (fd == kNoFile) throw std::runtime_error("cannot create " + name);
  // Recorded only once the file exists, so the destructor does not remove a hidden file that this
  // object failed to create.
  names_.push_back(name);
  return std::make_unique<FdSink>(fd);
}

void FolderOutput::Commit() {
  // rename replaces a file that already has the final name.
  for (const auto& n : names_) fs::rename(PathOf(dir_ + "/" + Hidden(n)), PathOf(dir_ + "/" + n));
  committed_ = true;
}

// `files` and `input` are built from the same list in the same order, so a file index means the
// same piece to the writer and to the reader.
std::vector<std::string> WriteRecovery(const std::string& dir, const std::string& base,
                                       const std::vector<std::string>& pieces, par2::RecoveryLayout layout,
                                       par2::WriterOptions options) {
  std::vector<par2::ProtectedFile> files;
  for (const auto& p : pieces) files.push_back({p, fs::file_size(PathOf(dir + "/" + p))});
  FolderInput input(dir, pieces);
  par2::Par2Writer writer(base, files, layout, input, options);
  FolderOutput output(dir);
  writer.Finish(output);
  output.Commit();
  std::vector<std::string> names;
  for (const auto& o : writer.Outputs()) names.push_back(o.name);
  return names;
}

std::vector<std::string> WriteRecovery(const std::string& dir, const std::string& base,
                                       const std::vector<std::string>& pieces, std::uint32_t count) {
  std::vector<par2::ProtectedFile> files;
  for (const auto& p : pieces) files.push_back({p, fs::file_size(PathOf(dir + "/" + p))});
  return WriteRecovery(dir, base, pieces, par2::OneSlicePerPiece(files, count));
}

std::vector<std::string> RecoveryFilesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(PathOf(dir))) {
    std::string n = Utf8Of(e.path().filename());
    // The length test keeps the start position from going below zero and drops a file named just
    // ".par2".
    if (n.size() > 5 && n.compare(n.size() - 5, 5, ".par2") == 0 && n[0] != '.') names.push_back(n);
  }
  // A directory is listed in no set order; sorting makes the result comparable and fixes the file
  // indices RepairFolder uses.
  std::sort(names.begin(), names.end());
  return names;
}

RepairRun RepairFolder(const std::string& dir, par2::RepairOptions options) {
  RepairRun run;
  std::vector<std::string> recoveryNames = RecoveryFilesIn(dir);
  FolderInput recovery(dir, recoveryNames);
  run.set = par2::ReadRecoverySet(recovery, recoveryNames.size());
  // The file names come out of the packets, so no file is opened by them before the set has been
  // found usable.
  if (!run.set.usable) {
    run.error = "no usable set";
    return run;
  }
  std::vector<std::string> names;
  for (const auto& f : run.set.files) names.push_back(f.name);
  std::vector<std::uint64_t> before;
  {
    // Held in an optional so that the files can be closed before the end of the scope, ahead of
    // the swap below.
    std::optional<FolderInput> files(std::in_place, dir, names);
    run.diagnosis = par2::Verify(run.set, *files, options);
    FolderOutput output(dir);
    try {
      // Repair gives indices into run.set.files, and `names` was filled in that order.
      for (std::size_t i : par2::Repair(run.set, run.diagnosis, *files, recovery, output, options))
        run.rebuilt.push_back(names[i]);
    } catch (const par2::Par2Error& e) {
      // A refusal becomes text in the result. Returning here leaves the output uncommitted, so its
      // destructor clears away what was begun; other exceptions pass through to the caller.
      run.error = e.what();
      return run;
    }
    // Closed first: Windows keeps a removed file's name while it is open.
    files.reset();
    // A lost file is not there to remove, which fs::remove reports by its result and not by
    // throwing.
    for (const auto& n : run.rebuilt) fs::remove(PathOf(dir + "/" + n));
    output.Commit();
  }
  return run;
}

#ifdef _WIN32
// The peer runs on the build machine only: under Wine there is no par2 and
// no POSIX shell to start it from.
int RunQuietly(const std::string&) { return -1; }

bool HavePar2() { return false; }
#else
int RunQuietly(const std::string& command) {
  int status = std::system((command + " >/dev/null 2>&1").c_str());
  // A command ended by a signal has no exit status and gives -1, as does a failure to start the
  // shell.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HavePar2() { return RunQuietly("command -v par2") == 0; }
#endif

}  // namespace fendrill::test
