// The system's reasons for real failures, as the Windows file layer words
// those our texts do not name.
#include "win32/system_error.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "win32/wide_text.h"

namespace fendrill::win32 {
namespace {

bool IsOneLine(const std::string& text) { return text.find_first_of("\r\n") == std::string::npos; }

TEST(SystemReason, WordsTheCodesOfRealFailuresOnOneLine) {
  // Real failures, so the codes are the ones the system gives.
  ::SetLastError(0);
  const HANDLE missing = ::CreateFileW(L"C:\\fendrill-no-such-folder\\no-such-file", GENERIC_READ, 0, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_EQ(missing, INVALID_HANDLE_VALUE);
  const DWORD notFound = ::GetLastError();
  ASSERT_EQ(notFound, static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  const DWORD codes[] = {notFound, ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION,
                         ERROR_DISK_FULL};
  for (DWORD code : codes) {
    const std::string reason = SystemReason(code);
    EXPECT_FALSE(reason.empty()) << code;
    EXPECT_TRUE(IsOneLine(reason)) << code << ": " << reason;
    EXPECT_NE(reason.back(), ' ') << code;
    EXPECT_TRUE(WideFromUtf8(reason).has_value()) << code << " is not UTF-8";
    EXPECT_EQ(reason.find(std::to_string(code)), std::string::npos) << code << " fell back to the number";
  }
  EXPECT_NE(SystemReason(ERROR_FILE_NOT_FOUND), SystemReason(ERROR_ACCESS_DENIED));
}

TEST(SystemReason, ACodeWithoutTextIsNamedByItsNumber) {
  EXPECT_EQ(SystemReason(0x2FFFFFFF), "Windows 错误 805306367");
}

}  // namespace
}  // namespace fendrill::win32
