// The system libraries the program opens only when an operation needs them:
// libcrypto for checksums, zlib and gf-complete for recovery files. Each
// case runs the real program in a private mount namespace where one of them
// is an empty file (/dev/null mounted over it), so the system's loader
// itself fails to open it, and checks what the user sees and what is left.
#include <dlfcn.h>
#include <link.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "cli_texts.h"
#include "engine_texts.h"

namespace fendrill::test {
namespace {

namespace fs = std::filesystem;

// The file the loader opens for `soname` on this machine.
std::string LibraryFile(const char* soname) {
  void* handle = ::dlopen(soname, RTLD_LAZY | RTLD_LOCAL);
  if (!handle) return "";
  link_map* map = nullptr;
  std::string file;
  if (::dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name) {
    file = fs::canonical(map->l_name).string();
  }
  ::dlclose(handle);
  return file;
}

// Whether this process may make a mount namespace of its own (root, or a
// container that allows it).
bool CanHideLibraries() {
  return std::system("unshare --mount --propagation private true >/dev/null 2>&1") == 0;
}

// fendrill-cli run from `cwd` with `library` (a file) made empty for it
// alone. The mount lives in the new namespace only: private propagation
// keeps it from the rest of the machine.
CliResult RunWithout(const std::string& library, const std::vector<std::string>& args, const std::string& cwd) {
  TempDir io;
  std::string cmd = "cd " + ShellQuote(cwd) +
                    " && unshare --mount --propagation private sh -c 'mount --bind /dev/null \"$0\" && exec \"$@\"' " +
                    ShellQuote(library) + " timeout --foreground -s KILL 60 " + ShellQuote(FENDRILL_CLI_PATH);
  for (const auto& a : args) cmd += " " + ShellQuote(a);
  cmd += " </dev/null >" + ShellQuote(io / "out") + " 2>" + ShellQuote(io / "err");
  const int raw = std::system(cmd.c_str());
  CliResult r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = ReadFile(io / "out");
  r.err = ReadFile(io / "err");
  return r;
}

std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(entry.path(), folder).string();
    if (entry.is_directory()) files[name + "/"] = "";
    else files[name] = ReadFile(entry.path().string());
  }
  return files;
}

struct Case {
  std::string name;
  const char* soname;
  // Run in a folder holding data.bin (300 000 bytes), the empty folder out,
  // and two sets cut from data.bin: data.bin子文件 with checksums and a
  // recovery file, plain/data.bin子文件 with neither.
  std::vector<std::string> needsIt;
  // The same folder; must succeed without the library.
  std::vector<std::string> doesWithout;
};

std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.name; }

class WithoutLibrary : public ::testing::TestWithParam<Case> {};

TEST_P(WithoutLibrary, AnOperationThatNeedsItFailsInWordsAndLeavesNothingWhileOthersRun) {
  const Case& c = GetParam();
  if (!CanHideLibraries()) GTEST_SKIP() << "no private mount namespace here (needs root)";
  const std::string library = LibraryFile(c.soname);
  ASSERT_FALSE(library.empty()) << c.soname << " is not installed";

  TempDir dir;
  const std::string source = PatternBytes(300000, 7);
  WriteFile(dir / "data.bin", source);
  fs::create_directory(dir.path() / "out");
  fs::create_directory(dir.path() / "plain");
  ASSERT_EQ(RunCli({"split", "--quiet", "--recovery", "1", "data.bin", "100KB"}, "", dir.path().string()).status, 0);
  ASSERT_EQ(RunCli({"split", "--quiet", "--no-checksum", "-d", "plain", "data.bin", "100KB"}, "", dir.path().string()).status,
            0);
  const auto before = Snapshot(dir.path().string());

  // The loader's failure, worded: which library, and why, on one line; the
  // status of a file error; and not a file more or less than before.
  const CliResult failed = RunWithout(library, c.needsIt, dir.path().string());
  EXPECT_EQ(failed.status, 3) << failed.err;
  EXPECT_EQ(failed.err, std::string(texts::kCliProgramName) + ": " + c.soname + ": " +
                            std::string(texts::kLibraryUnusable) + "\n");
  EXPECT_EQ(Snapshot(dir.path().string()), before);

  // What does not need the library runs as it always does.
  const CliResult fine = RunWithout(library, c.doesWithout, dir.path().string());
  EXPECT_EQ(fine.status, 0) << fine.err;
  for (const char* option : {"--version", "--help"}) {
    const CliResult normal = RunCli({option});
    const CliResult without = RunWithout(library, {option}, dir.path().string());
    EXPECT_EQ(without.status, 0) << option;
    EXPECT_EQ(without.out, normal.out) << option;
    EXPECT_EQ(without.err, "") << option;
  }
}

// A merge and a verify read the set back and check it; a split without
// checksums, or one without recovery files, needs no hash or field.
INSTANTIATE_TEST_SUITE_P(
    Libraries, WithoutLibrary,
    ::testing::Values(
        Case{"libcrypto_split", FENDRILL_LIBCRYPTO_SONAME, {"split", "--quiet", "-d", "out", "data.bin", "64KB"},
             {"split", "--quiet", "--no-checksum", "-d", "out", "data.bin", "64KB"}},
        Case{"libcrypto_merge", FENDRILL_LIBCRYPTO_SONAME,
             {"merge", "--quiet", "data.bin子文件/data.bin.001", "-o", "joined.bin"},
             {"merge", "--quiet", "plain/data.bin子文件/data.bin.001", "-o", "joined.bin"}},
        Case{"libcrypto_verify", FENDRILL_LIBCRYPTO_SONAME, {"verify", "data.bin子文件/data.bin.001"},
             {"info", "data.bin子文件/data.bin.001"}},
        Case{"zlib_split", FENDRILL_ZLIB_SONAME, {"split", "--quiet", "--recovery", "1", "-d", "out", "data.bin", "64KB"},
             {"split", "--quiet", "-d", "out", "data.bin", "64KB"}},
        Case{"gf_complete_split", FENDRILL_GF_COMPLETE_SONAME,
             {"split", "--quiet", "--recovery", "1", "-d", "out", "data.bin", "64KB"},
             {"split", "--quiet", "-d", "out", "data.bin", "64KB"}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace fendrill::test
