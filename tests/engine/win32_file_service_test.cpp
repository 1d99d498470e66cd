// The Windows file service on real files: share modes, folder locks, held
// folders that cannot be moved, hidden parts, the merge's pending output,
// device names, error codes and offsets past 4 GiB.
#include "win32/win32_file_service.h"

#include <windows.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "discovery.h"
#include "engine_texts.h"
#include "merge.h"
#include "piece_set.h"
#include "split.h"
#include "test_support.h"
#include "win32/wide_text.h"

namespace fendrill::test {
namespace {

DWORD AttributesOf(const std::string& path) { return ::GetFileAttributesW(PathOf(path).c_str()); }

// Another program's open of the file: the raw call, with its own share mode.
DWORD OpenLikeAnotherProgram(const std::string& path, DWORD access, DWORD share) {
  const HANDLE h = ::CreateFileW(PathOf(path).c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                 nullptr);
  if (h == INVALID_HANDLE_VALUE) return ::GetLastError();
  ::CloseHandle(h);
  return ERROR_SUCCESS;
}

// Which second opener the first one admits.
TEST(Win32ShareModes, ExclusiveAdmitsNoOneAndDenyWritersAdmitsReadersOnly) {
  TempDir dir;
  WriteFile(dir / "f.bin", "bytes");
  Win32FileService files;
  const std::string path = dir / "f.bin";
  struct Case {
    const char* first;
    std::function<Opened()> open;
    bool admitsReader, admitsWriter, admitsExclusive, admitsDenyWrite;
  } cases[] = {
      {"exclusive", [&] { return files.OpenReadExclusive(path); }, false, false, false, false},
      {"deny writers", [&] { return files.OpenReadDenyWrite(path); }, true, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    Opened held = c.open();
    ASSERT_TRUE(held);
    const DWORD reader = OpenLikeAnotherProgram(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    const DWORD writer = OpenLikeAnotherProgram(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
    EXPECT_EQ(reader == ERROR_SUCCESS, c.admitsReader) << reader;
    EXPECT_EQ(writer == ERROR_SUCCESS, c.admitsWriter) << writer;
    Opened exclusive = files.OpenReadExclusive(path);
    EXPECT_EQ(static_cast<bool>(exclusive), c.admitsExclusive);
    if (!exclusive) {
      EXPECT_EQ(exclusive.error().fault(), FileFault::InUse);
    }
    exclusive.reset();
    Opened denyWrite = files.OpenReadDenyWrite(path);
    EXPECT_EQ(static_cast<bool>(denyWrite), c.admitsDenyWrite);
    if (!denyWrite) {
      EXPECT_EQ(denyWrite.error().fault(), FileFault::InUse);
    }
  }
  // Let go, the file is anyone's again.
  EXPECT_EQ(OpenLikeAnotherProgram(path, GENERIC_WRITE, 0), static_cast<DWORD>(ERROR_SUCCESS));
}

// What a split's write lock and a merge's read hold of one folder allow
// each other, with the locks dropped as their holders go.
TEST(Win32FolderLocks, AWriterExcludesEveryoneAndReadersExcludeOnlyAWriter) {
  TempDir dir;
  Win32FileService files;
  const std::string folder = dir / "set";
  bool made = false;
  auto writer = files.MakeFolder(folder, &made);
  ASSERT_TRUE(made);
  ASSERT_TRUE(writer->LockForWriting());
  auto reader = files.OpenFolder(folder);
  EXPECT_TRUE(reader->BeingWritten());
  EXPECT_FALSE(files.OpenFolder(folder)->LockForWriting());
  writer.reset();

  EXPECT_FALSE(reader->BeingWritten()) << "the writer is gone; the reader now holds the folder";
  auto secondReader = files.OpenFolder(folder);
  EXPECT_FALSE(secondReader->BeingWritten());
  EXPECT_FALSE(files.OpenFolder(folder)->LockForWriting()) << "two readers hold it";
  reader.reset();
  secondReader.reset();
  EXPECT_TRUE(files.OpenFolder(folder)->LockForWriting());
}

// Held, a folder stays where it is: no one can move, replace or remove it
// while everything in it is reached by its path.
TEST(Win32HeldFolder, CannotBeMovedOrRemovedWhileHeldAndRenamesInsideGoOn) {
  TempDir dir;
  Win32FileService files;
  bool made = false;
  auto held = files.MakeFolder(dir / "set", &made);
  ASSERT_TRUE(held->LockForWriting());
  const auto moved = [&] {
    return ::MoveFileExW(PathOf(dir / "set").c_str(), PathOf(dir / "elsewhere").c_str(), 0) != 0;
  };
  EXPECT_FALSE(moved());
  EXPECT_FALSE(::RemoveDirectoryW(PathOf(dir / "set").c_str()));
  // Its own work inside goes on under the lock.
  held->CreateNew(".a.001.part", dir / "set/a.001", std::nullopt)->Write(std::string("piece"));
  held->MoveTo(".a.001.part", *held, "a.001", dir / "set/a.001");
  EXPECT_EQ(ReadFile(dir / "set/a.001"), "piece");
  held.reset();
  EXPECT_TRUE(moved());
}

// A name that starts with a dot is hidden on Windows too, and the mark
// follows the name as the part takes its real one.
TEST(Win32HiddenParts, APartIsHiddenUntilItTakesItsRealName) {
  TempDir dir;
  Win32FileService files;
  auto folder = files.OpenFolder(dir.path().string());
  folder->CreateNew(".a.001.part", dir / "a.001", std::nullopt)->Write(std::string("x"));
  const DWORD part = AttributesOf(dir / ".a.001.part");
  ASSERT_NE(part, INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(part & FILE_ATTRIBUTE_HIDDEN);
  WriteFile(dir / "a.001", "older piece");
  folder->MoveTo(".a.001.part", *folder, "a.001", dir / "a.001");
  const DWORD placed = AttributesOf(dir / "a.001");
  EXPECT_FALSE(placed & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(ReadFile(dir / "a.001"), "x");
  EXPECT_EQ(ListFolder(dir.path().string()), std::vector<std::string>{"a.001"});
}

// A merge's output: hidden while it is written, gone when the merge ends
// without placing it, and a plain file over the older one when placed.
TEST(Win32PendingOutput, VanishesUnlessPlacedAndIsPlacedWholeOverTheOlderFile) {
  TempDir dir;
  Win32FileService files;
  auto folder = files.OpenFolder(dir.path().string());
  {
    auto abandoned = folder->CreateOutput("out.bin", dir / "out.bin", 0644);
    abandoned->Write(std::string("half"));
    const std::vector<std::string> names = ListFolder(dir.path().string());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].rfind(".out.bin.", 0), 0u) << names[0];
    EXPECT_TRUE(AttributesOf(dir / names[0]) & FILE_ATTRIBUTE_HIDDEN);
  }
  EXPECT_TRUE(ListFolder(dir.path().string()).empty()) << "an output never placed leaves nothing";

  WriteFile(dir / "out.bin", "the older file, longer than the new one");
  auto out = folder->CreateOutput("out.bin", dir / "out.bin", 0644);
  out->Write(std::string("joined"));
  EXPECT_EQ(ReadFile(dir / "out.bin"), "the older file, longer than the new one") << "nothing shows before Place";
  out->Place();
  out.reset();
  EXPECT_EQ(ReadFile(dir / "out.bin"), "joined");
  EXPECT_FALSE(AttributesOf(dir / "out.bin") & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(ListFolder(dir.path().string()), std::vector<std::string>{"out.bin"});
}

// Names Windows gives its devices in every folder are never opened as files.
TEST(Win32DeviceNames, AreRefusedWhereverTheyStand) {
  const struct {
    const char* path;
    bool device;
  } cases[] = {
      {"C:\\x\\CON", true},   {"C:\\x\\nul.txt", true}, {"aux", true},         {"C:\\x\\COM1", true},
      {"lpt9.doc", true},     {"C:\\x\\NUL .txt", true}, {"CONIN$", true},     {"C:\\x\\COM0", false},
      {"C:\\x\\CONSOLE", false}, {"C:\\x\\con1", false}, {"C:\\x\\a.con", false}, {"C:\\x\\report.doc", false},
  };
  for (const auto& c : cases) EXPECT_EQ(win32::IsDeviceName(c.path), c.device) << c.path;

  TempDir dir;
  Win32FileService files;
  for (const char* name : {"NUL", "con.txt"}) {
    SCOPED_TRACE(name);
    Opened opened = files.OpenReadDenyWrite(dir / name);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().fault(), FileFault::NotRegular);
    EXPECT_FALSE(files.OpenReadExclusive(dir / name));
    EXPECT_EQ(files.OpenFolder(dir.path().string())->Look(name).kind, FolderEntry::Other);
    EXPECT_EQ(files.KindOf(dir / name), PathKind::Special);
  }
}

// Names the system takes for something else are never opened or made: a
// stream of a file, a name it cuts short, the device namespace.
TEST(Win32AliasNames, StreamsTrimmedNamesAndDevicePathsAreNeverOpenedOrMade) {
  const struct {
    const char* path;
    bool alias;
  } cases[] = {
      {"C:\\x\\a.txt:hidden", true}, {"C:\\x\\a.txt::$DATA", true}, {"C:\\x\\name.", true},
      {"C:\\x\\name ", true},        {"\\\\.\\PhysicalDrive0", true}, {"//./C:", true},
      {"C:\\x\\a.txt", false},       {"C:\\x\\.hidden", false},      {"C:\\", false},
      {"C:\\x\\..", false},          {"\\\\?\\C:\\x\\a", false},
  };
  for (const auto& c : cases) EXPECT_EQ(win32::IsAliasName(c.path), c.alias) << c.path;

  TempDir dir;
  WriteFile(dir / "a.txt", "bytes");
  Win32FileService files;
  for (const std::string& path : {dir / "a.txt:hidden", dir / "a.txt.", std::string("\\\\.\\PhysicalDrive0")}) {
    SCOPED_TRACE(path);
    Opened opened = files.OpenReadExclusive(path);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().fault(), FileFault::NotRegular);
  }
  auto folder = files.OpenFolder(dir.path().string());
  for (const char* name : {"a.txt:hidden", "b.", "c "}) {
    SCOPED_TRACE(name);
    try {
      folder->CreateNew(name, dir / name, std::nullopt);
      ADD_FAILURE() << "made";
    } catch (const FileError& e) {
      EXPECT_EQ(e.fault(), FileFault::Invalid);
    }
    EXPECT_EQ(folder->Look(name).kind, FolderEntry::Other);
    EXPECT_THROW(folder->CreateOutput(name, dir / name, 0644), FileError);
  }
  bool made = false;
  EXPECT_THROW(files.MakeFolder(dir / "d.", &made), FileError);
  EXPECT_EQ(ListFolder(dir.path().string()), std::vector<std::string>{"a.txt"}) << "nothing made, no stream added";
  EXPECT_EQ(ReadFile(dir / "a.txt"), "bytes");
}

// The system's codes as faults, and a reason in words for the ones our
// texts do not name.
TEST(Win32Errors, SystemCodesMapToFaultsAndTheRestKeepTheSystemsReason) {
  const struct {
    DWORD code;
    FileFault fault;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, FileFault::NotFound},  {ERROR_PATH_NOT_FOUND, FileFault::NotFound},
      {ERROR_ACCESS_DENIED, FileFault::AccessDenied}, {ERROR_DISK_FULL, FileFault::NoSpace},
      {ERROR_HANDLE_DISK_FULL, FileFault::NoSpace}, {ERROR_SHARING_VIOLATION, FileFault::InUse},
      {ERROR_LOCK_VIOLATION, FileFault::InUse},     {ERROR_FILE_EXISTS, FileFault::Exists},
      {ERROR_WRITE_PROTECT, FileFault::ReadOnly},   {ERROR_FILENAME_EXCED_RANGE, FileFault::NameTooLong},
      {ERROR_CRC, FileFault::InputOutput},          {ERROR_DIR_NOT_EMPTY, FileFault::Other},
  };
  for (const auto& c : cases) EXPECT_EQ(FaultOfNativeCode(static_cast<int>(c.code)), c.fault) << c.code;
  EXPECT_EQ(ErrnoReason(ERROR_SHARING_VIOLATION), std::string(texts::kFaultTexts[static_cast<int>(FileFault::InUse)]));
  const std::string own = ErrnoReason(ERROR_DIR_NOT_EMPTY);
  EXPECT_FALSE(own.empty());
  EXPECT_EQ(own.find('\n'), std::string::npos);

  TempDir dir;
  Win32FileService files;
  Opened missing = files.OpenReadDenyWrite(dir / "missing.001");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().fault(), FileFault::NotFound);
  EXPECT_EQ(missing.error().path(), dir / "missing.001");
  Opened folder = files.OpenReadDenyWrite(dir.path().string());
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().fault(), FileFault::IsFolder);
}

// In the 32-bit build too: lengths and offsets past 4 GiB, on a sparse file
// that takes no room.
TEST(Win32Offsets, LengthsAndReadsPast4GiBAreExact) {
  TempDir dir;
  const std::string path = dir / "big.bin";
  const std::uint64_t beyond = (std::uint64_t{5} << 30) + 12345;
  {
    const HANDLE h = ::CreateFileW(PathOf(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD returned = 0;
    ::DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(beyond);
    ASSERT_TRUE(::SetFilePointerEx(h, at, nullptr, FILE_BEGIN));
    DWORD put = 0;
    ASSERT_TRUE(::WriteFile(h, "far", 3, &put, nullptr));
    ::CloseHandle(h);
  }
  Win32FileService files;
  Opened big = files.OpenReadDenyWrite(path);
  ASSERT_TRUE(big);
  EXPECT_EQ(big->Length(), beyond + 3);
  char bytes[8] = {};
  EXPECT_EQ(big->ReadAt(beyond - 1, std::span<char>(bytes, sizeof bytes)), 4u);
  EXPECT_EQ(std::string(bytes, 4), std::string("\0far", 4));
  EXPECT_EQ(big->ReadAt(beyond + 3, std::span<char>(bytes, sizeof bytes)), 0u) << "the end, past 4 GiB";
}

}  // namespace
}  // namespace fendrill::test

namespace fendrill::test {
namespace {

// Writes `bytes` at `offset` of an open raw handle.
void PutAt(HANDLE h, std::uint64_t offset, const std::string& bytes) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD put = 0;
  ASSERT_TRUE(::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &put, &at));
}

// The whole road in the 32-bit build: a source past 4 GiB is cut into
// pieces whose boundaries fall at no round number and joined again, every
// marker landing where it stood. The source is sparse; the pieces and the
// joined file are real (about 8 GiB written).
TEST(Win32LargeFiles, ASourcePast4GiBIsCutAndJoinedWithEveryByteInPlace) {
  if (sizeof(void*) != 4) GTEST_SKIP() << "the 64-bit build has 64-bit sizes throughout; the 32-bit build runs this";
  TempDir dir;
  const std::uint64_t length = (std::uint64_t{4} << 30) + 4096 + 17;
  // A marker every 256 MiB below 4 GiB, one across the 4 GiB line and one
  // at the end.
  std::vector<std::pair<std::uint64_t, std::string>> markers;
  for (std::uint64_t at = 0; at < (std::uint64_t{4} << 30); at += std::uint64_t{256} << 20)
    markers.emplace_back(at, PatternBytes(64, static_cast<std::uint32_t>(at >> 20) + 1));
  markers.emplace_back((std::uint64_t{4} << 30) - 32, PatternBytes(64, 9001));
  markers.emplace_back(length - 64, PatternBytes(64, 9002));
  {
    const HANDLE h = ::CreateFileW(PathOf(dir / "big.iso").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                   CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD returned = 0;
    ::DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
    for (const auto& [at, bytes] : markers) PutAt(h, at, bytes);
    ::CloseHandle(h);
  }

  Win32FileService files;
  Recorder ui;
  SilentProgress silent;
  {
    Opened source = files.OpenReadExclusive(dir / "big.iso");
    ASSERT_TRUE(source);
    ASSERT_EQ(source->Length(), length);
    const SplitOutcome split = SplitFile({.files = files, .source = *source, .sourceName = "big.iso",
                                          .pieceSize = (std::uint64_t{1} << 30) + 4099, .progress = silent,
                                          .reporter = ui, .log = ui});
    ASSERT_EQ(split.kind, OperationOutcome::Finished);
    EXPECT_TRUE(split.bytesAddUp);
    EXPECT_EQ(split.pieceCount, 4u) << "three full pieces and a short fourth";
  }
  fs::remove(PathOf(dir / "big.iso"));

  HoldingSink sink;
  const std::string pieces = dir / "big.iso子文件";
  const auto info =
      DiscoverPieceSet({.files = files, .chosenPath = JoinedPath(pieces, "big.iso.001"), .reporter = ui, .sink = sink});
  ASSERT_TRUE(info);
  EXPECT_EQ(info->total, length);
  EXPECT_TRUE(info->hasManifest);
  const MergeOutcome merged = MergePieces({.files = files, .set = *info, .outputName = "back.iso",
                                           .firstPiece = sink.firstPiece.get(), .progress = silent,
                                           .reporter = ui, .log = ui});
  ASSERT_EQ(merged.kind, OperationOutcome::Finished);
  EXPECT_TRUE(merged.bytesAddUp) << "the checksums held";
  sink.firstPiece.reset();
  for (int k = 1; k <= 4; ++k) fs::remove(PathOf(JoinedPath(pieces, PieceName("big.iso", k))));

  Opened back = files.OpenReadDenyWrite(JoinedPath(pieces, "back.iso"));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Length(), length);
  for (const auto& [at, bytes] : markers) {
    std::string got(bytes.size(), '\0');
    ASSERT_EQ(back->ReadAt(at, got), got.size());
    EXPECT_TRUE(got == bytes) << "the marker at " << at;
  }
  std::string between(16, 'x');
  back->ReadAt((std::uint64_t{4} << 30) + 1024, between);
  EXPECT_EQ(between, std::string(16, '\0')) << "past 4 GiB, the holes are holes";
}

}  // namespace
}  // namespace fendrill::test
