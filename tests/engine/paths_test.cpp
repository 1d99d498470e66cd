// The path helpers in the platform's own forms: POSIX paths on Linux;
// drive letters, shares, both separators and the long form on Windows.
#include "paths.h"

#include <gtest/gtest.h>

#include <string>

namespace fendrill {
namespace {

// Checks path splitting, normalising and joining as plain string work, against a table of expected
// spellings for the platform being built. The table covers what does not depend on the current
// folder; the second test derives its expectations from AbsolutePath(".") at run time, so it works
// from wherever it is started.
struct PathCase {
  const char* path;
  bool absolute;
  const char* folder;
  const char* base;
  const char* normalised;  // AbsolutePath, for absolute paths
};

TEST(Paths, FolderBaseAndNormalFormsInThePlatformsOwnSpelling) {
  // The folder part is cut, not tidied: /a/./x/../b//c gives /a/./x/../b/, losing one separator,
  // and only AbsolutePath reduces it to /a/b/c. A root keeps its separator, and .. cannot climb
  // above it. On POSIX a backslash is an ordinary character in a name.
  const PathCase cases[] = {
#if defined(_WIN32)
      {"C:\\a\\b.txt", true, "C:\\a", "b.txt", "C:\\a\\b.txt"},
      {"C:/a/b.txt", true, "C:/a", "b.txt", "C:\\a\\b.txt"},
      {"C:\\b.txt", true, "C:\\", "b.txt", "C:\\b.txt"},
      {"C:\\", true, "C:\\", "", "C:\\"},
      {"C:\\a\\.\\x\\..\\b\\\\c", true, "C:\\a\\.\\x\\..\\b\\", "c", "C:\\a\\b\\c"},
      {"C:\\..\\..\\a", true, "C:\\..\\..", "a", "C:\\a"},
      {"\\\\server\\share\\dir\\f", true, "\\\\server\\share\\dir", "f", "\\\\server\\share\\dir\\f"},
      {"\\\\server\\share\\f", true, "\\\\server\\share\\", "f", "\\\\server\\share\\f"},
      {"//server/share/../f", true, "//server/share/..", "f", "\\\\server\\share\\f"},
      {"\\\\?\\C:\\long\\f", true, "\\\\?\\C:\\long", "f", "\\\\?\\C:\\long\\f"},
      {"\\\\?\\UNC\\srv\\sh\\f", true, "\\\\?\\UNC\\srv\\sh\\", "f", "\\\\?\\UNC\\srv\\sh\\f"},
      {"C:name.txt", false, "C:", "name.txt", nullptr},
      {"\\rooted\\f", false, "\\rooted", "f", nullptr},
      {"sub\\f", false, "sub", "f", nullptr},
      {"sub/f", false, "sub", "f", nullptr},
      {"f", false, ".", "f", nullptr},
#else
      {"/a/b.txt", true, "/a", "b.txt", "/a/b.txt"},
      {"/b.txt", true, "/", "b.txt", "/b.txt"},
      {"/", true, "/", "", "/"},
      {"/a/./x/../b//c", true, "/a/./x/../b/", "c", "/a/b/c"},
      {"/../../a", true, "/../..", "a", "/a"},
      {"a\\b", false, ".", "a\\b", nullptr},
      {"sub/f", false, "sub", "f", nullptr},
      {"f", false, ".", "f", nullptr},
#endif
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(IsAbsolutePath(c.path), c.absolute);
    EXPECT_EQ(FolderOf(c.path), c.folder);
    EXPECT_EQ(BaseName(c.path), c.base);
    // Null marks relative paths, whose absolute form depends on the current folder.
    if (c.normalised) {
      EXPECT_EQ(AbsolutePath(c.path), c.normalised);
    }
  }
}

TEST(Paths, JoinUsesThePlatformsSeparatorAndARelativePathTakesTheCurrentFolder) {
  const std::string sep(1, kPathSeparator);
  EXPECT_EQ(JoinPath("d", "f"), "d" + sep + "f");
  // A separator already at the end is kept as spelled and no second one is added.
  EXPECT_EQ(JoinPath("d/", "f"), "d/f");
  EXPECT_EQ(JoinPath("", "f"), "f");
  const std::string here = AbsolutePath(".");
  EXPECT_TRUE(IsAbsolutePath(here));
  EXPECT_EQ(AbsolutePath("x"), JoinPath(here, "x"));
  EXPECT_EQ(AbsolutePath("x/../y"), JoinPath(here, "y"));
#if defined(_WIN32)
  EXPECT_EQ(JoinPath("d\\", "f"), "d\\f");
  // A separator here would change the meaning, from the drive's current folder to its root.
  EXPECT_EQ(JoinPath("C:", "f"), "C:f");
  // "\x" is on the current folder's drive; "C:x" in the current folder
  // when that is on C:.
  EXPECT_EQ(AbsolutePath("\\x"), here.substr(0, 3) + "x");
  // Taken from the current folder, so the check holds on whichever drive the tests run.
  const std::string drive = here.substr(0, 2);
  EXPECT_EQ(AbsolutePath(drive + "x"), JoinPath(here, "x"));
#endif
}

}  // namespace
}  // namespace fendrill
