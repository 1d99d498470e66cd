// UTF-8 names through the W calls: conversions, the long path form, and real
// files with Chinese, astral and long names made and found again.
#include "win32/wide_text.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace fendrill::win32 {
namespace {

// A row without a wide value expects the conversion to refuse the bytes, not to replace them. The
// emoji row shows the surrogate arithmetic: 0x1F600 - 0x10000 = 0xF600, whose top ten bits give
// 0xD800 + 0x3D = 0xD83D and whose low ten give 0xDC00 + 0x200 = 0xDE00.
TEST(WideText, Utf8AndUtf16RoundTrip) {
  const struct {
    const char* what;
    std::string utf8;
    std::optional<std::wstring> wide;
  } cases[] = {
      {"empty", "", L""},
      {"ASCII", "a.txt", L"a.txt"},
      {"hanzi", "报告.doc", L"\u62a5\u544a.doc"},
      {"beyond the first plane", "\xF0\x9F\x98\x80", std::wstring{0xD83D, 0xDE00}},
      {"a broken sequence", "\xC3\x28", std::nullopt},
      {"an encoded surrogate", "\xED\xA0\x80", std::nullopt},
      {"GBK bytes are no UTF-8", "\xB1\xA8\xB8\xE6", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WideFromUtf8(c.utf8), c.wide) << c.what;
    // Refused rows have nothing to convert back, and dereferencing their empty optional would be
    // undefined.
    if (c.wide) {
      EXPECT_EQ(Utf8FromWide(*c.wide), c.utf8) << c.what;
    }
  }
  // Windows allows a lone surrogate in a name; it reads as U+FFFD.
  EXPECT_EQ(Utf8FromWide(std::wstring{L'a', 0xD800, L'b'}), "a\xEF\xBF\xBD" "b");
}

TEST(WideText, SystemPathsUseBackslashesAndTheLongFormPastTheLimit) {
  const std::string longTail(300, 'x');
  const std::wstring longWide(300, L'x');
  const struct {
    const char* what;
    std::string in;
    std::optional<std::wstring> out;
  } cases[] = {
      {"drive path", "C:/Users/李/报告.doc", L"C:\\Users\\\u674e\\\u62a5\u544a.doc"},
      {"already backslashes", "C:\\a\\b", L"C:\\a\\b"},
      {"relative", "sub/a.001", L"sub\\a.001"},
      {"long drive path", "C:/" + longTail, L"\\\\?\\C:\\" + longWide},
      {"long network path", "//server/share/" + longTail, L"\\\\?\\UNC\\server\\share\\" + longWide},
      {"long form kept", "\\\\?\\C:\\" + longTail, L"\\\\?\\C:\\" + longWide},
      {"long relative path keeps the limit", "sub/" + longTail, L"sub\\" + longWide},
      {"not UTF-8", "C:/\xB1\xA8", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(SystemPath(c.in), c.out) << c.what;
}

// A fresh folder under the system's temporary folder, removed with all it holds.
class TemporaryFolder {
 public:
  // Checks here are EXPECT because GoogleTest's fatal assertions return from the function, which a
  // constructor cannot do.
  TemporaryFolder() {
    wchar_t base[MAX_PATH + 1];
    const DWORD n = ::GetTempPathW(MAX_PATH + 1, base);
    EXPECT_GT(n, 0u);
    // CreateDirectoryW fails on a name that already exists, so success means the folder is new and
    // belongs to this object. A clash moves on to the next number, up to 100 tries.
    for (unsigned attempt = 0; path_.empty() && attempt < 100; ++attempt) {
      const std::wstring candidate = std::wstring(base, n) + L"fendrill-test-" +
                                     std::to_wstring(::GetCurrentProcessId()) + L"-" +
                                     std::to_wstring(::GetTickCount() + attempt);
      if (::CreateDirectoryW(candidate.c_str(), nullptr)) path_ = candidate;
    }
    EXPECT_FALSE(path_.empty());
  }
  // The prefix lets the removal reach trees deeper than MAX_PATH, such as the one the last test
  // builds.
  ~TemporaryFolder() { RemoveTree(L"\\\\?\\" + path_); }
  std::string Utf8() const { return Utf8FromWide(path_); }

 private:
  // Works depth first, because RemoveDirectoryW removes only an empty folder: contents go first,
  // then the search handle is closed, then the folder itself.
  static void RemoveTree(const std::wstring& folder) {
    WIN32_FIND_DATAW entry;
    const HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = entry.cFileName;
        // These entries stand for the folder itself and its parent, not for children to delete.
        if (name == L"." || name == L"..") continue;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
          RemoveTree(folder + L"\\" + name);
        else
          ::DeleteFileW((folder + L"\\" + name).c_str());
      } while (::FindNextFileW(find, &entry));
      ::FindClose(find);
    }
    ::RemoveDirectoryW(folder.c_str());
  }
  std::wstring path_;
};

// Names come in whatever order the file system lists them, so callers with several names must
// sort. A folder that cannot be searched gives an empty list. The path must be valid UTF-8, since
// the result of SystemPath is dereferenced unchecked.
std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW entry;
  const HANDLE find = ::FindFirstFileW((*SystemPath(folder + "/*")).c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = Utf8FromWide(entry.cFileName);
    if (name != "." && name != "..") names.push_back(name);
  } while (::FindNextFileW(find, &entry));
  ::FindClose(find);
  return names;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  // CREATE_NEW refuses an existing file, so two names that a lossy conversion had merged into one
  // would make the second write fail.
  const HANDLE h = ::CreateFileW((*SystemPath(path)).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // The leading :: is needed, as the unqualified name would find this helper instead of the system
  // call. A short write counts as failure.
  const bool ok = ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                  written == bytes.size();
  ::CloseHandle(h);
  return ok;
}

// Makes a single read of at most 4096 bytes, which is ample for the short contents written here.
// An empty optional means the open or the read failed; an empty file gives an empty string.
std::optional<std::string> ReadFile(const std::string& path) {
  const HANDLE h = ::CreateFileW((*SystemPath(path)).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string bytes(4096, '\0');
  DWORD got = 0;
  const bool ok = ::ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
  ::CloseHandle(h);
  if (!ok) return std::nullopt;
  bytes.resize(got);
  return bytes;
}

TEST(WideText, NamesOutsideTheAnsiCodePageAreMadeAndFoundAgain) {
  TemporaryFolder folder;
  const std::string names[] = {"报告.doc", "鲁迅 全集.txt", "\xF0\x9F\x98\x80 smile.bin", "한국어.001",
                               "Ünïcödé.dat"};
  for (const std::string& name : names) {
    ASSERT_TRUE(WriteFile(folder.Utf8() + "/" + name, "bytes of " + name)) << name;
  }
  std::vector<std::string> found = NamesIn(folder.Utf8());
  std::sort(found.begin(), found.end());
  std::vector<std::string> expected(std::begin(names), std::end(names));
  std::sort(expected.begin(), expected.end());
  // Whole lists are compared, so an extra or altered name fails as well as a missing one.
  EXPECT_EQ(found, expected);
  // Each file holds its own name, so a path that opened the wrong file would show in the contents.
  for (const std::string& name : names) EXPECT_EQ(ReadFile(folder.Utf8() + "/" + name), "bytes of " + name) << name;
}

// Windows refuses such a path without its long form; Wine takes either, so
// there the table above is what holds the long form in place.
TEST(WideText, AFileDeeperThanTheClassicLimitIsMadeAndFoundAgain) {
  TemporaryFolder folder;
  std::string path = folder.Utf8();
  // Parents are made before children because CreateDirectoryW creates only the last component.
  // Each level adds 32 or 33 UTF-16 units, 386 over the twelve levels, which passes 260 however
  // short the temporary path is.
  for (int level = 0; level < 12; ++level) {
    path += "/第" + std::to_string(level) + "层文件夹-" + std::string(24, 'd');
    ASSERT_TRUE(::CreateDirectoryW((*SystemPath(path)).c_str(), nullptr)) << path.size();
  }
  // This size counts UTF-8 bytes, in which the levels alone add 506: ten of 42 and two of 43.
  ASSERT_GT(path.size(), 400u);
  const std::string file = path + "/报告.doc.001";
  ASSERT_TRUE(WriteFile(file, "piece"));
  EXPECT_EQ(NamesIn(path), std::vector<std::string>{"报告.doc.001"});
  EXPECT_EQ(ReadFile(file), "piece");
}

}  // namespace
}  // namespace fendrill::win32
