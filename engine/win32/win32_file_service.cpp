#include "win32/win32_file_service.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "clock.h"
#include "paths.h"
#include "win32/system_error.h"
#include "win32/wide_text.h"

// Codes the headers give only for newer systems than the one built for.
#ifndef ERROR_DISK_QUOTA_EXCEEDED
#define ERROR_DISK_QUOTA_EXCEEDED 1295L
#endif
#ifndef ERROR_STOPPED_ON_SYMLINK
#define ERROR_STOPPED_ON_SYMLINK 681L
#endif

namespace fendrill {

// ---- Errors ---------------------------------------------------------------

FileFault FaultOfNativeCode(int code) {
  switch (static_cast<DWORD>(code)) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return FileFault::NotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_NETWORK_ACCESS_DENIED: return FileFault::AccessDenied;
    case ERROR_PRIVILEGE_NOT_HELD: return FileFault::NotPermitted;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return FileFault::NoSpace;
    case ERROR_DISK_QUOTA_EXCEEDED: return FileFault::QuotaExceeded;
    case ERROR_WRITE_PROTECT: return FileFault::ReadOnly;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return FileFault::Exists;
    case ERROR_DIRECTORY: return FileFault::NotFolder;
    case ERROR_FILENAME_EXCED_RANGE: return FileFault::NameTooLong;
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE: return FileFault::InputOutput;
    case ERROR_FILE_TOO_LARGE: return FileFault::TooLarge;
    case ERROR_TOO_MANY_OPEN_FILES: return FileFault::TooManyOpen;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE: return FileFault::InUse;
    case ERROR_INVALID_HANDLE: return FileFault::NotOpen;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return FileFault::NoMemory;
    case ERROR_INVALID_PARAMETER:
    case ERROR_INVALID_NAME: return FileFault::Invalid;
    case ERROR_CANT_RESOLVE_FILENAME:
    case ERROR_STOPPED_ON_SYMLINK: return FileFault::Link;
    default: return FileFault::Other;
  }
}

std::string ErrnoReason(int code) {
  const FileFault fault = FaultOfNativeCode(code);
  if (fault != FileFault::Other) return FaultReason(fault, code);
  return win32::SystemReason(static_cast<DWORD>(code));
}

namespace {

[[noreturn]] void Fail(const std::string& path, DWORD code) { ThrowFileError(path, static_cast<int>(code)); }
[[noreturn]] void Fail(const std::string& path) { Fail(path, ::GetLastError()); }

// ---- Clock ----------------------------------------------------------------

class Win32Clock final : public Clock {
 public:
  LocalTime Now() override {
    SYSTEMTIME t{};
    ::GetLocalTime(&t);
    return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
  }
};

// ---- Names ----------------------------------------------------------------

// The name as the W calls take it; a name that is not UTF-8 cannot be
// spelled for them.
std::wstring Wide(const std::string& path) {
  std::optional<std::wstring> wide = win32::SystemPath(path);
  if (!wide) ThrowFileError(path, FileFault::Invalid);
  return *wide;
}

std::optional<std::wstring> TryWide(const std::string& path) { return win32::SystemPath(path); }

// `prefix` and twelve hex digits, then ".tmp".
std::string TemporaryName(const std::string& prefix) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  char tail[24];
  std::snprintf(tail, sizeof tail, "%012llx.tmp", static_cast<unsigned long long>(rng() & 0xffffffffffffULL));
  return prefix + tail;
}

// The start of a merge output's hidden temporary names: "." and the output's
// name, cut short enough that the random tail fits a file name, then ".".
std::string OutputTemporaryPrefix(const std::string& outputName) {
  std::string prefix = "." + outputName;
  constexpr std::size_t kLongest = 160;
  if (prefix.size() > kLongest) {
    std::size_t cut = kLongest;
    while (cut > 1 && (static_cast<unsigned char>(prefix[cut]) & 0xC0) == 0x80) --cut;
    prefix.resize(cut);
  }
  return prefix + ".";
}

// A name that begins with a dot is hidden on Linux by custom; here the
// system is told so.
bool IsHiddenName(const std::string& name) { return !name.empty() && name[0] == '.'; }

// ---- Handles --------------------------------------------------------------

class OwnedHandle {
 public:
  OwnedHandle() = default;
  explicit OwnedHandle(HANDLE h) : h_(h) {}
  ~OwnedHandle() { reset(); }
  OwnedHandle(OwnedHandle&& o) noexcept : h_(o.release()) {}
  OwnedHandle& operator=(OwnedHandle&& o) noexcept {
    if (this != &o) {
      reset();
      h_ = o.release();
    }
    return *this;
  }
  HANDLE get() const { return h_; }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  HANDLE release() {
    HANDLE h = h_;
    h_ = INVALID_HANDLE_VALUE;
    return h;
  }
  void reset() {
    if (valid()) ::CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE h_ = INVALID_HANDLE_VALUE;
};

// What an open handle leads to.
struct HandleFacts {
  bool disk = false;     // a file or folder on a disk, not a device or pipe
  bool folder = false;
  bool link = false;     // a symbolic link or junction, opened as itself
  bool reparse = false;  // any other reparse point, opened as itself
  std::uint64_t length = 0;
  FileIdentity identity;
};

HandleFacts FactsOf(HANDLE h) {
  HandleFacts facts;
  facts.disk = ::GetFileType(h) == FILE_TYPE_DISK;
  if (!facts.disk) return facts;
  BY_HANDLE_FILE_INFORMATION info{};
  // A volume or a raw disk answers FILE_TYPE_DISK too, but is no file.
  if (!::GetFileInformationByHandle(h, &info)) {
    facts.disk = false;
    return facts;
  }
  facts.folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  facts.length = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  facts.identity = {info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    const bool known = ::GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag);
    // A link or a mount point stands for another name; other reparse
    // points (deduplicated or cloud files) are files of their own.
    if (!known || IsReparseTagNameSurrogate(tag.ReparseTag)) facts.link = true;
    else facts.reparse = true;
  }
  return facts;
}

// Opens `path` for looking only: no data access, so that no share mode
// stands in the way and none is taken.
OwnedHandle OpenToLook(const std::wstring& path, bool followLinks) {
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  return OwnedHandle(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   flags, nullptr));
}

FolderEntry EntryAt(const std::string& path, bool followLinks) {
  FolderEntry e;
  if (win32::IsDeviceName(path) || win32::IsAliasName(path)) {
    e.kind = FolderEntry::Other;
    return e;
  }
  const std::optional<std::wstring> wide = TryWide(path);
  if (!wide) return e;
  OwnedHandle h = OpenToLook(*wide, followLinks);
  if (!h.valid()) {
    // A name that is there but cannot be opened even to look at it (held
    // by a program that shares nothing, or a page file) is not missing.
    const DWORD error = ::GetLastError();
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED) {
      WIN32_FILE_ATTRIBUTE_DATA data{};
      if (::GetFileAttributesExW(wide->c_str(), GetFileExInfoStandard, &data)) {
        e.kind = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FolderEntry::Folder : FolderEntry::Regular;
        e.length = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
      }
    }
    return e;
  }
  const HandleFacts facts = FactsOf(h.get());
  e.kind = !facts.disk ? FolderEntry::Other
           : facts.link ? FolderEntry::Link
           : facts.folder ? FolderEntry::Folder
                          : FolderEntry::Regular;
  e.length = facts.folder ? 0 : facts.length;
  e.identity = facts.identity;
  return e;
}

// ---- Files ----------------------------------------------------------------

// The largest count one ReadFile or WriteFile takes here.
constexpr DWORD kLargestTransfer = 1u << 30;

OVERLAPPED At(std::uint64_t offset) {
  OVERLAPPED ov{};
  ov.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  ov.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return ov;
}

// A file of the service. Every read and write names its offset, so a
// second handle to the same file (Duplicate) on another thread, which
// shares the system's file position, never moves this one's.
class Win32File : public OpenFile {
 public:
  Win32File(HANDLE h, std::string path, bool positioned = true)
      : h_(h), path_(std::move(path)), positioned_(positioned) {}
  Win32File(const Win32File&) = delete;
  Win32File& operator=(const Win32File&) = delete;

  std::size_t Read(std::span<char> buffer) override {
    if (!positioned_) return ReadStream(buffer);
    const std::size_t n = ReadAt(position_, buffer);
    position_ += n;
    return n;
  }

  std::size_t ReadAt(std::uint64_t offset, std::span<char> buffer) override {
    if (!positioned_) ThrowFileError(path_, FileFault::NotPermitted);
    std::size_t done = 0;
    while (done < buffer.size()) {
      const DWORD want = static_cast<DWORD>(std::min<std::size_t>(buffer.size() - done, kLargestTransfer));
      OVERLAPPED ov = At(offset + done);
      DWORD got = 0;
      if (!::ReadFile(h_.get(), buffer.data() + done, want, &got, &ov)) {
        const DWORD e = ::GetLastError();
        if (e == ERROR_HANDLE_EOF) break;
        Fail(path_, e);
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
      BOOL ok;
      if (positioned_) {
        OVERLAPPED ov = At(position_);
        ok = ::WriteFile(h_.get(), bytes.data() + done, want, &put, &ov);
      } else {
        ok = ::WriteFile(h_.get(), bytes.data() + done, want, &put, nullptr);
      }
      if (!ok) Fail(path_);
      if (put == 0) Fail(path_, ERROR_WRITE_FAULT);
      done += put;
      if (positioned_) position_ += put;
    }
  }

  void WriteAt(std::uint64_t offset, std::span<const char> bytes) override {
    if (!positioned_) ThrowFileError(path_, FileFault::NotPermitted);
    std::size_t done = 0;
    while (done < bytes.size()) {
      const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, kLargestTransfer));
      OVERLAPPED ov = At(offset + done);
      DWORD put = 0;
      if (!::WriteFile(h_.get(), bytes.data() + done, want, &put, &ov)) Fail(path_);
      if (put == 0) Fail(path_, ERROR_WRITE_FAULT);
      done += put;
    }
  }

  std::uint64_t Length() const override {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(h_.get(), &size)) Fail(path_);
    return static_cast<std::uint64_t>(size.QuadPart);
  }

  void Rewind() override {
    if (!positioned_) ThrowFileError(path_, FileFault::NotPermitted);
    position_ = 0;
  }

  void Sync() override {
    // A pipe or a console has nothing to make durable.
    if (!::FlushFileBuffers(h_.get()) && ::GetFileType(h_.get()) == FILE_TYPE_DISK) Fail(path_);
  }

  std::unique_ptr<OpenFile> Duplicate() const override {
    if (!positioned_) return nullptr;
    HANDLE own = nullptr;
    if (!::DuplicateHandle(::GetCurrentProcess(), h_.get(), ::GetCurrentProcess(), &own, 0, FALSE,
                           DUPLICATE_SAME_ACCESS))
      Fail(path_);
    return std::make_unique<Win32File>(own, path_);
  }

  std::optional<FileIdentity> Identity() const override {
    const HandleFacts facts = FactsOf(h_.get());
    if (!facts.disk) return std::nullopt;
    return facts.identity;
  }

  const std::string& FullPath() const override { return path_; }
  PlatformHandle Handle() const override { return {reinterpret_cast<std::intptr_t>(h_.get())}; }
  HANDLE handle() const { return h_.get(); }

 private:
  std::size_t ReadStream(std::span<char> buffer) {
    std::size_t done = 0;
    while (done < buffer.size()) {
      const DWORD want = static_cast<DWORD>(std::min<std::size_t>(buffer.size() - done, kLargestTransfer));
      DWORD got = 0;
      if (!::ReadFile(h_.get(), buffer.data() + done, want, &got, nullptr)) {
        const DWORD e = ::GetLastError();
        // The writer closed its end: the end of the stream.
        if (e == ERROR_BROKEN_PIPE || e == ERROR_HANDLE_EOF) break;
        Fail(path_, e);
      }
      if (got == 0) break;
      done += got;
    }
    return done;
  }

  OwnedHandle h_;
  std::string path_;
  bool positioned_;
  std::uint64_t position_ = 0;
};

// Why an open of a name failed, as the caller's contract words it: a folder
// is a folder, not a denied file.
FileError OpenFailure(const std::wstring& wide, const std::string& shown, DWORD code) {
  if (code == ERROR_ACCESS_DENIED) {
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
      return FileError(shown, FileFault::IsFolder, static_cast<int>(code));
  }
  return FileError(shown, static_cast<int>(code));
}

// Opens only a regular file on a disk for reading: a device name, a pipe or
// a folder is refused, and with `noFollow` a link or junction too, looked at
// on the open handle itself.
Opened OpenRegular(const std::string& path, const std::string& shown, DWORD share, bool noFollow) {
  if (win32::IsDeviceName(path) || win32::IsAliasName(path)) return FileError(shown, FileFault::NotRegular);
  const std::optional<std::wstring> wide = TryWide(path);
  if (!wide) return FileError(shown, FileFault::Invalid);
  const DWORD flags = FILE_ATTRIBUTE_NORMAL | (noFollow ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  OwnedHandle h(::CreateFileW(wide->c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, flags, nullptr));
  if (!h.valid()) return OpenFailure(*wide, shown, ::GetLastError());
  HandleFacts facts = FactsOf(h.get());
  if (!facts.disk) return FileError(shown, FileFault::NotRegular);
  if (facts.folder) return FileError(shown, FileFault::IsFolder);
  if (facts.link) return FileError(shown, FileFault::NotRegular);
  if (facts.reparse) {
    // Opened as the reparse point itself, a deduplicated or cloud file
    // reads as its stub; opened through it, as its bytes.
    h = OwnedHandle(::CreateFileW(wide->c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.valid()) return OpenFailure(*wide, shown, ::GetLastError());
  }
  return std::unique_ptr<OpenFile>(std::make_unique<Win32File>(h.release(), shown));
}

// A name nothing may be made under: a device's, or one the system takes for
// another (a stream of a file, a name it cuts short).
void RefuseSpecialName(const std::string& path, const std::string& shown) {
  if (win32::IsDeviceName(path)) ThrowFileError(shown, FileFault::NotRegular);
  if (win32::IsAliasName(path)) ThrowFileError(shown, FileFault::Invalid);
}

// ---- A merge's output -----------------------------------------------------

bool SetDeleteOnClose(HANDLE h, bool deleteIt) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = deleteIt ? TRUE : FALSE;
  return ::SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition);
}

// The system's rename of an open file, reached below the documented call:
// SetFileInformationByHandle takes a name relative to a folder handle only
// on some systems, the native call on all.
struct NativeRenameInformation {
  BOOLEAN ReplaceIfExists;
  HANDLE RootDirectory;
  ULONG FileNameLength;
  WCHAR FileName[1];
};
struct NativeIoStatus {
  union {
    LONG Status;
    PVOID Pointer;
  };
  ULONG_PTR Information;
};
using SetInformationFile = LONG(NTAPI*)(HANDLE, NativeIoStatus*, PVOID, ULONG, int);
using StatusToError = ULONG(NTAPI*)(LONG);
constexpr int kFileRenameInformation = 10;

// Renames the open file `h` to `name` in the folder held as `folder`,
// replacing what is there: the name is taken relative to the held folder's
// handle, not looked up by path again. False with the last error set.
bool RenameInFolder(HANDLE h, HANDLE folder, const std::wstring& name) {
  static const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  static const auto setInformation =
      ntdll ? reinterpret_cast<SetInformationFile>(
                  reinterpret_cast<void*>(::GetProcAddress(ntdll, "NtSetInformationFile")))
            : nullptr;
  static const auto toError =
      ntdll ? reinterpret_cast<StatusToError>(reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlNtStatusToDosError")))
            : nullptr;
  if (!setInformation || !toError) {
    ::SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return false;
  }
  std::vector<unsigned char> block(sizeof(NativeRenameInformation) + (name.size() + 1) * sizeof(wchar_t));
  auto* info = reinterpret_cast<NativeRenameInformation*>(block.data());
  info->ReplaceIfExists = TRUE;
  info->RootDirectory = folder;
  info->FileNameLength = static_cast<ULONG>(name.size() * sizeof(wchar_t));
  std::memcpy(info->FileName, name.c_str(), (name.size() + 1) * sizeof(wchar_t));
  NativeIoStatus io{};
  const LONG status = setInformation(h, &io, info, static_cast<ULONG>(block.size()), kFileRenameInformation);
  if (status >= 0) return true;
  ::SetLastError(toError(status));
  return false;
}

bool SetAttributes(HANDLE h, DWORD attributes) {
  FILE_BASIC_INFO basic{};
  basic.FileAttributes = attributes;
  return ::SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic);
}

// The output under a hidden name, opened for this merge alone and marked to
// vanish when it is closed: a merge that ends or is killed before Place
// leaves nothing. Place clears the mark and renames the file by its handle.
class Win32PendingOutput final : public PendingOutput {
 public:
  Win32PendingOutput(HANDLE h, OwnedHandle folder, std::string name, std::string shown)
      : file_(h, std::move(shown)), folder_(std::move(folder)), name_(std::move(name)) {}
  ~Win32PendingOutput() override {
    if (!placed_) SetDeleteOnClose(file_.handle(), true);
  }
  Win32PendingOutput(const Win32PendingOutput&) = delete;
  Win32PendingOutput& operator=(const Win32PendingOutput&) = delete;

  std::size_t Read(std::span<char> b) override { return file_.Read(b); }
  std::size_t ReadAt(std::uint64_t offset, std::span<char> b) override { return file_.ReadAt(offset, b); }
  void Write(std::span<const char> b) override { file_.Write(b); }
  void WriteAt(std::uint64_t offset, std::span<const char> b) override { file_.WriteAt(offset, b); }
  std::uint64_t Length() const override { return file_.Length(); }
  void Rewind() override { file_.Rewind(); }
  void Sync() override { file_.Sync(); }
  const std::string& FullPath() const override { return file_.FullPath(); }
  std::unique_ptr<OpenFile> Duplicate() const override { return file_.Duplicate(); }
  std::optional<FileIdentity> Identity() const override { return file_.Identity(); }
  PlatformHandle Handle() const override { return file_.Handle(); }

  void Place() override {
    const std::optional<std::wstring> wide = win32::WideFromUtf8(name_);
    if (!wide) ThrowFileError(FullPath(), FileFault::Invalid);
    // A file with its deletion pending cannot be renamed.
    if (!SetDeleteOnClose(file_.handle(), false)) Fail(FullPath());
    if (!SetAttributes(file_.handle(), IsHiddenName(name_) ? FILE_ATTRIBUTE_HIDDEN : FILE_ATTRIBUTE_NORMAL) ||
        !RenameInFolder(file_.handle(), folder_.get(), *wide)) {
      const DWORD e = ::GetLastError();
      SetDeleteOnClose(file_.handle(), true);
      Fail(FullPath(), e);
    }
    placed_ = true;
  }

 private:
  Win32File file_;
  OwnedHandle folder_;
  std::string name_;
  bool placed_ = false;
};

// ---- Folder locks ---------------------------------------------------------

// The lock file of the folder with identity `id`: one per folder, in a
// place every user can reach, so that splits and merges of two users still
// see each other's locks. Its one byte is locked shared by readers and
// exclusively by a writer.
OwnedHandle OpenLockFileIn(std::wstring folder, const FileIdentity& id) {
  if (folder.empty()) return OwnedHandle();
  if (folder.back() != L'\\') folder += L'\\';
  folder += L"Fendrill";
  ::CreateDirectoryW(folder.c_str(), nullptr);
  folder += L"\\locks";
  ::CreateDirectoryW(folder.c_str(), nullptr);
  wchar_t name[64];
  std::swprintf(name, 64, L"\\%08llx-%016llx.lock", static_cast<unsigned long long>(id.volume),
                static_cast<unsigned long long>(id.file));
  return OwnedHandle(::CreateFileW((folder + name).c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
}

// The machine's common data folder first, where every user meets; the
// user's temporary folder where that cannot be written.
OwnedHandle OpenLockFile(const FileIdentity& id) {
  wchar_t base[MAX_PATH + 1] = {};
  DWORD n = ::GetEnvironmentVariableW(L"ProgramData", base, MAX_PATH);
  if (n > 0 && n < MAX_PATH) {
    OwnedHandle h = OpenLockFileIn(std::wstring(base, n), id);
    if (h.valid()) return h;
  }
  n = ::GetTempPathW(MAX_PATH, base);
  if (n == 0 || n >= MAX_PATH) return OwnedHandle();
  return OpenLockFileIn(std::wstring(base, n), id);
}

enum class LockResult { Taken, Held, Unavailable };

LockResult TakeLock(HANDLE file, bool exclusive) {
  OVERLAPPED ov{};
  const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
  if (::LockFileEx(file, flags, 0, 1, 0, &ov)) return LockResult::Taken;
  const DWORD e = ::GetLastError();
  return e == ERROR_LOCK_VIOLATION || e == ERROR_IO_PENDING ? LockResult::Held : LockResult::Unavailable;
}

// ---- Folders --------------------------------------------------------------

// The access a held folder is opened with: listing, which the share modes
// count, so that its FILE_SHARE_DELETE left out keeps the folder where it
// is; it shares reading and writing, so renames into it go on.
constexpr DWORD kHoldAccess = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr DWORD kHoldShare = FILE_SHARE_READ | FILE_SHARE_WRITE;

class Win32Folder final : public Folder {
 public:
  Win32Folder(OwnedHandle hold, std::string path) : hold_(std::move(hold)), path_(std::move(path)) {}

  const std::string& ShownPath() const override { return path_; }

  FolderEntry Look(const std::string& name) override { return EntryAt(JoinPath(path_, name), false); }
  FolderEntry LookThrough(const std::string& name) override { return EntryAt(JoinPath(path_, name), true); }

  std::vector<std::string> Names() override {
    WIN32_FIND_DATAW found{};
    const std::wstring pattern = Wide(JoinPath(path_, "*"));
    HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                       FIND_FIRST_EX_LARGE_FETCH);
    std::vector<std::string> names;
    if (search == INVALID_HANDLE_VALUE) {
      if (::GetLastError() == ERROR_FILE_NOT_FOUND) return names;
      Fail(path_);
    }
    do {
      const std::string name = win32::Utf8FromWide(found.cFileName);
      if (name != "." && name != "..") names.push_back(name);
    } while (::FindNextFileW(search, &found));
    const DWORD e = ::GetLastError();
    ::FindClose(search);
    if (e != ERROR_NO_MORE_FILES) Fail(path_, e);
    return names;
  }

  bool BeingWritten() override {
    if (lock_.valid()) return false;
    OwnedHandle file = LockFile();
    if (!file.valid()) return false;
    switch (TakeLock(file.get(), false)) {
      case LockResult::Taken: lock_ = std::move(file); return false;
      case LockResult::Held: return true;
      case LockResult::Unavailable: return false;
    }
    return false;
  }

  bool LockForWriting() override {
    OwnedHandle file = LockFile();
    if (!file.valid()) Fail(path_);
    if (TakeLock(file.get(), true) != LockResult::Taken) return false;
    lock_ = std::move(file);
    return true;
  }

  Opened OpenRead(const std::string& name) override {
    const std::string path = JoinPath(path_, name);
    return OpenRegular(path, path, FILE_SHARE_READ, true);
  }

  std::unique_ptr<OpenFile> CreateNew(const std::string& name, const std::string& shownPath,
                                      std::optional<unsigned> /*mode*/) override {
    // Windows has no permission bits; a new file takes its folder's rights.
    const std::string path = JoinPath(path_, name);
    RefuseSpecialName(path, shownPath);
    const DWORD attributes = IsHiddenName(name) ? FILE_ATTRIBUTE_HIDDEN : FILE_ATTRIBUTE_NORMAL;
    HANDLE h = ::CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             attributes | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) Fail(shownPath);
    return std::make_unique<Win32File>(h, shownPath);
  }

  void Remove(const std::string& name) override {
    const std::string path = JoinPath(path_, name);
    if (win32::IsDeviceName(path)) return;
    if (::DeleteFileW(Wide(path).c_str())) return;
    const DWORD e = ::GetLastError();
    if (e != ERROR_FILE_NOT_FOUND && e != ERROR_PATH_NOT_FOUND) Fail(path, e);
  }

  void MoveTo(const std::string& name, Folder& into, const std::string& toName,
               const std::string& shownPath) override {
    // Only a folder this service holds has a path that is still its own.
    if (!into.Handle().valid()) ThrowFileError(shownPath, FileFault::Invalid);
    const std::wstring source = Wide(JoinPath(path_, name));
    const std::string target = JoinPath(into.ShownPath(), toName);
    RefuseSpecialName(target, shownPath);
    // The name's hidden mark follows the name: a file leaving a hidden
    // name becomes a plain one.
    const DWORD attributes = ::GetFileAttributesW(source.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      DWORD wanted = attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN);
      if (IsHiddenName(toName)) wanted |= FILE_ATTRIBUTE_HIDDEN;
      if (wanted == 0) wanted = FILE_ATTRIBUTE_NORMAL;
      if (wanted != attributes) ::SetFileAttributesW(source.c_str(), wanted);
    }
    if (!::MoveFileExW(source.c_str(), Wide(target).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      Fail(shownPath);
  }

  bool HeldForReading() override {
    if (lock_.valid()) return false;
    OwnedHandle file = LockFile();
    if (!file.valid() || TakeLock(file.get(), false) != LockResult::Taken) return false;
    // Readers only: a shared lock was to be had. It goes with the handle.
    return true;
  }

  std::unique_ptr<Folder> MakeSubfolder(const std::string& name) override;

  bool RemoveSubfolder(const std::string& name) override {
    const std::optional<std::wstring> wide = TryWide(JoinPath(path_, name));
    return wide && ::RemoveDirectoryW(wide->c_str());
  }

  PlatformHandle Handle() const override { return {reinterpret_cast<std::intptr_t>(hold_.get())}; }

  std::unique_ptr<PendingOutput> CreateOutput(const std::string& name, const std::string& shownPath,
                                              unsigned /*mode*/) override {
    RefuseSpecialName(JoinPath(path_, name), shownPath);
    RemoveAbandonedOutputs(name);
    HANDLE folder = nullptr;
    if (!::DuplicateHandle(::GetCurrentProcess(), hold_.get(), ::GetCurrentProcess(), &folder, 0, FALSE,
                           DUPLICATE_SAME_ACCESS))
      Fail(shownPath);
    OwnedHandle ownFolder(folder);
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::string hidden = TemporaryName(OutputTemporaryPrefix(name));
      HANDLE h = ::CreateFileW(Wide(JoinPath(path_, hidden)).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0,
                               nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
      if (h == INVALID_HANDLE_VALUE) {
        const DWORD e = ::GetLastError();
        if (e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS) continue;
        Fail(shownPath, e);
      }
      auto out = std::make_unique<Win32PendingOutput>(h, std::move(ownFolder), name, shownPath);
      // From here a kill leaves nothing: the system removes the file when
      // its last handle closes, unless Place took the mark away.
      if (!SetDeleteOnClose(h, true)) Fail(shownPath);
      return out;
    }
    ThrowFileError(shownPath, FileFault::Exists);
  }

 private:
  OwnedHandle LockFile() {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(hold_.get(), &info)) return OwnedHandle();
    return OpenLockFile({info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow});
  }

  // Hidden outputs of `name` that an earlier merge left: the system removes
  // them itself when their merge ends, so these are only what a failing
  // disk or an older build kept; a running merge's cannot be removed, as it
  // shares nothing.
  void RemoveAbandonedOutputs(const std::string& name) {
    const std::string prefix = OutputTemporaryPrefix(name);
    try {
      for (const auto& entry : Names()) {
        if (entry.size() <= prefix.size() + 4 || entry.compare(0, prefix.size(), prefix) != 0 ||
            entry.compare(entry.size() - 4, 4, ".tmp") != 0)
          continue;
        if (Look(entry).kind == FolderEntry::Regular) ::DeleteFileW(Wide(JoinPath(path_, entry)).c_str());
      }
    } catch (const FileError&) {
    }
  }

  OwnedHandle hold_;
  OwnedHandle lock_;
  std::string path_;
};

// Holds the folder `path`; with `noFollow`, a link or junction as the last
// component is refused.
std::unique_ptr<Folder> HoldFolder(const std::string& path, bool noFollow) {
  const std::string shown = AbsolutePath(path);
  const std::wstring wide = Wide(shown);
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (noFollow ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  OwnedHandle h(::CreateFileW(wide.c_str(), kHoldAccess, kHoldShare, nullptr, OPEN_EXISTING, flags, nullptr));
  if (!h.valid()) Fail(shown);
  const HandleFacts facts = FactsOf(h.get());
  if (noFollow && facts.link) ThrowFileError(shown, FileFault::Link);
  if (!facts.disk || !facts.folder) ThrowFileError(shown, FileFault::NotFolder);
  return std::make_unique<Win32Folder>(std::move(h), shown);
}

std::unique_ptr<Folder> Win32Folder::MakeSubfolder(const std::string& name) {
  const std::string path = JoinPath(path_, name);
  RefuseSpecialName(path, path);
  const std::wstring wide = Wide(path);
  if (::CreateDirectoryW(wide.c_str(), nullptr)) {
    if (IsHiddenName(name)) ::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_HIDDEN);
  } else if (::GetLastError() != ERROR_ALREADY_EXISTS) {
    Fail(path);
  }
  // Nothing is made or written through a link or a file of that name.
  const FolderEntry there = EntryAt(path, false);
  if (there.kind == FolderEntry::Link) ThrowFileError(path, FileFault::Link);
  if (there.kind != FolderEntry::Folder) ThrowFileError(path, FileFault::Exists);
  return HoldFolder(path, true);
}

}  // namespace

namespace win32 {

bool IsDeviceName(const std::string& path) {
  std::string name = BaseName(path);
  // "nul.txt" and "NUL  " are the device too.
  const auto dot = name.find('.');
  if (dot != std::string::npos) name.resize(dot);
  while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (name == "CON" || name == "PRN" || name == "AUX" || name == "NUL" || name == "CONIN$" || name == "CONOUT$")
    return true;
  return name.size() == 4 && (name.rfind("COM", 0) == 0 || name.rfind("LPT", 0) == 0) && name[3] >= '1' &&
         name[3] <= '9';
}

bool IsAliasName(const std::string& path) {
  // The device namespace ("\\.\PhysicalDrive0", "\\.\C:") is no file.
  if (path.size() >= 4 && IsPathSeparator(path[0]) && IsPathSeparator(path[1]) && path[2] == '.' &&
      IsPathSeparator(path[3]))
    return true;
  const std::string name = BaseName(path);
  if (name.empty() || name == "." || name == "..") return false;
  // "a.txt:b" is a stream of a.txt; "a." and "a " are a.
  return name.find(':') != std::string::npos || name.back() == '.' || name.back() == ' ';
}

std::unique_ptr<OpenFile> WrapHandle(void* handle, std::string shownPath, bool positioned) {
  return std::make_unique<Win32File>(static_cast<HANDLE>(handle), std::move(shownPath), positioned);
}

}  // namespace win32

Clock& SystemClock() {
  static Win32Clock clock;
  return clock;
}

Opened Win32FileService::OpenReadExclusive(const std::string& path) {
  return OpenRegular(AbsolutePath(path), AbsolutePath(path), 0, false);
}

Opened Win32FileService::OpenReadDenyWrite(const std::string& path) {
  return OpenRegular(AbsolutePath(path), AbsolutePath(path), FILE_SHARE_READ, true);
}

std::unique_ptr<Folder> Win32FileService::OpenFolder(const std::string& path, bool followLast) {
  return HoldFolder(path, !followLast);
}

std::unique_ptr<Folder> Win32FileService::MakeFolder(const std::string& path, bool* made) {
  const std::string shown = AbsolutePath(path);
  RefuseSpecialName(shown, shown);
  const std::wstring wide = Wide(shown);
  *made = ::CreateDirectoryW(wide.c_str(), nullptr) != 0;
  if (!*made) {
    const DWORD e = ::GetLastError();
    // The name is taken: by a folder, which is used, or by anything else.
    if (e != ERROR_ALREADY_EXISTS || KindOf(shown) != PathKind::Folder) Fail(shown, e);
  }
  try {
    return HoldFolder(shown, true);
  } catch (const FileError&) {
    if (*made) ::RemoveDirectoryW(wide.c_str());
    throw;
  }
}

bool Win32FileService::RemoveEmptyFolder(const std::string& path) {
  const std::optional<std::wstring> wide = TryWide(AbsolutePath(path));
  return wide && ::RemoveDirectoryW(wide->c_str());
}

PathKind Win32FileService::KindOf(const std::string& path) {
  const FolderEntry e = EntryAt(AbsolutePath(path), true);
  switch (e.kind) {
    case FolderEntry::Missing: return PathKind::Missing;
    case FolderEntry::Regular: return PathKind::Regular;
    case FolderEntry::Folder: return PathKind::Folder;
    default: return PathKind::Special;
  }
}

std::size_t MemoryPageSize() {
  SYSTEM_INFO info{};
  ::GetSystemInfo(&info);
  return info.dwPageSize > 0 ? info.dwPageSize : 4096;
}

std::string CurrentFolder() {
  const DWORD n = ::GetCurrentDirectoryW(0, nullptr);
  if (n == 0) return {};
  std::wstring buf(n, L'\0');
  const DWORD got = ::GetCurrentDirectoryW(n, buf.data());
  if (got == 0 || got >= n) return {};
  buf.resize(got);
  std::string folder = win32::Utf8FromWide(buf);
  // The long form is the system's business; names are shown without it.
  if (folder.rfind("\\\\?\\UNC\\", 0) == 0) return "\\\\" + folder.substr(8);
  if (folder.rfind("\\\\?\\", 0) == 0) return folder.substr(4);
  return folder;
}

}  // namespace fendrill
