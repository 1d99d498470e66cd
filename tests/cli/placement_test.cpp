// Sets that are whole or refused: the real fendrill-cli killed, stopped and
// failed at every rename, unlink and open of a split (through strace's fault
// injection), a source that shrinks while it is read, file size limits, and
// names and outputs at the edges of what the set's own files may be called.
// After each, a merge joins exactly one source's bytes or refuses and writes
// nothing.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "cli_runner.h"
#include "test_support.h"

namespace fendrill::test {
namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

int StatusOf(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return -1;
}

struct Traced {
  int status = -1;
  std::string out, err;
  // Whether strace changed a call: the run met the fault it was given.
  bool injected = false;
};

// fendrill-cli run from / with standard input empty or read from the file
// `input`, under `strace` with the given options when there are any, after
// `shellPrefix` (a ulimit, say).
Traced RunTraced(const std::vector<std::string>& straceOptions, const std::vector<std::string>& args,
                 const std::string& shellPrefix = "", const std::string& input = "") {
  TempDir io;
  WriteFile(io / "in", "");
  std::string cmd = "cd / && " + shellPrefix + "timeout -s KILL 120 ";
  if (!straceOptions.empty()) {
    // LeakSanitizer cannot work under ptrace: in a sanitized build it would
    // fail every traced run.
    cmd += "env ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 ";
    cmd += "strace -f -qq -o " + ShellQuote(io / "trace");
    for (const auto& o : straceOptions) cmd += " " + ShellQuote(o);
    cmd += " ";
  }
  cmd += ShellQuote(FENDRILL_CLI_PATH);
  for (const auto& a : args) cmd += " " + ShellQuote(a);
  cmd += " <" + ShellQuote(input.empty() ? io / "in" : input) + " >" + ShellQuote(io / "out") + " 2>" +
         ShellQuote(io / "err");
  // bash for ulimit -f in 1024-byte blocks whatever /bin/sh is.
  const int raw = std::system(("bash -c " + ShellQuote(cmd)).c_str());
  Traced r;
  r.status = StatusOf(raw);
  r.out = ReadFile(io / "out");
  r.err = ReadFile(io / "err");
  if (fs::exists(io / "trace")) {
    // A changed result is marked; a signal sent instead shows as what it did.
    const std::string trace = ReadFile(io / "trace");
    r.injected = Contains(trace, "(INJECTED)") || Contains(trace, "+++ killed by SIGKILL");
  }
  return r;
}

CliResult Cli(const std::vector<std::string>& args) { return RunCli(args); }

// strace needs ptrace; where it is not allowed, the tests that use it say so
// rather than report faults that are not there.
bool StraceCanTrace() { return std::system("strace -f -qq -o /dev/null true >/dev/null 2>&1") == 0; }

std::string PiecesOf(const TempDir& dir, const std::string& name) { return dir / (name + "子文件"); }

// The names a whole set of `size` bytes cut into 1 KiB pieces has, and
// nothing else: a split always ends on a short or empty piece.
std::vector<std::string> SetNames(const std::string& title, std::uint64_t size, bool checksum, bool batch) {
  std::vector<std::string> names;
  const std::uint64_t count = size / 1024 + 1;
  for (std::uint64_t k = 1; k <= count; ++k) {
    char digits[24];
    std::snprintf(digits, sizeof digits, ".%03llu", static_cast<unsigned long long>(k));
    names.push_back(title + digits);
  }
  if (batch) names.push_back(title + ".bat");
  names.push_back(title + ".duv");
  if (checksum) names.push_back(title + ".sha256");
  std::sort(names.begin(), names.end());
  return names;
}

bool HasFlag(const std::vector<std::string>& flags, const std::string& flag) {
  return std::find(flags.begin(), flags.end(), flag) != flags.end();
}

std::vector<std::string> SplitArgs(const std::vector<std::string>& flags, const std::string& source,
                                   const std::string& size = "1KB") {
  std::vector<std::string> args = {"split", "--quiet"};
  args.insert(args.end(), flags.begin(), flags.end());
  args.push_back(source);
  args.push_back(size);
  return args;
}

// What a merge makes of the folder now: exactly the bytes of one of
// `sources`, or a refusal that says why and writes nothing.
void ExpectWholeOrRefused(const TempDir& dir, const std::string& firstPiece,
                          const std::vector<const std::string*>& sources, const std::string& context) {
  const std::string joined = dir / "joined";
  fs::remove(joined);
  const CliResult m = Cli({"merge", "--quiet", "-o", joined, firstPiece});
  if (m.status == 0) {
    const std::string bytes = ReadFile(joined);
    bool one = false;
    for (const std::string* s : sources) one = one || bytes == *s;
    EXPECT_TRUE(one) << context << ": the merge succeeded with " << bytes.size() << " bytes that are no source's";
  } else {
    // A refusal by a check (1) or a first piece that is not there (3); a
    // merge that copied and then found the bytes wrong (4) means a mix was
    // visible as a set.
    EXPECT_TRUE(m.status == 1 || m.status == 3) << context << ": status " << m.status << " " << m.err;
    EXPECT_FALSE(m.err.empty()) << context << ": refused without a reason";
    EXPECT_FALSE(Contains(m.out, "合并成功")) << context;
    EXPECT_FALSE(fs::exists(joined)) << context;
  }
  fs::remove(joined);
  for (const auto& name : ListFolder(dir.path().string()))
    EXPECT_FALSE(name.starts_with(".joined")) << context << ": the merge left " << name;
}

// ---------------------------------------------------------------------------
// The kill-point table: every rename, unlink and open of a split, killed or
// failed in turn, over each kind of older set.

struct Scenario {
  const char* name;
  std::uint64_t olderSize;  // 0: no older set in the folder
  std::vector<std::string> olderFlags;
  std::uint64_t newSize;
  std::vector<std::string> newFlags;
  // The new set is cut from standard input (split --name TITLE -).
  bool streamed = false;
};

struct Injection {
  const char* name;
  const char* calls;
  const char* fault;  // strace's inject action
  bool fromThenOn;    // every call from the N-th on, not only the N-th
  // A failed call the split survives to clean up after: the older set must
  // then be exactly as it was.
  bool restoresOlder;
};

const Scenario kScenarios[] = {
    {"no_older_set", 0, {}, 5000, {}},
    {"longer_older_set_with_self_merge_files", 8500, {"--batch"}, 5000, {"--batch"}},
    {"older_set_with_checksums_new_without", 8500, {}, 5000, {"--no-checksum"}},
    {"same_shape_neither_with_checksums", 5000, {"--no-checksum"}, 5000, {"--no-checksum"}},
    {"shorter_older_set", 3000, {}, 6100, {}},
    {"stream_over_a_longer_older_set", 8500, {}, 5000, {}, true},
};

const Injection kInjections[] = {
    {"killed_at_a_rename", "rename,renameat,renameat2", "signal=SIGKILL", false, false},
    {"killed_at_an_unlink", "unlink,unlinkat,rmdir", "signal=SIGKILL", false, false},
    {"killed_at_an_open", "open,openat,creat,mkdir,mkdirat", "signal=SIGKILL", false, false},
    {"one_rename_fails_disk_full", "rename,renameat,renameat2", "error=ENOSPC", false, true},
    {"renames_fail_from_then_on", "rename,renameat,renameat2", "error=EIO", true, false},
    {"one_unlink_fails", "unlink,unlinkat,rmdir", "error=EIO", false, false},
    {"disk_full_while_writing", "write,copy_file_range", "error=ENOSPC", false, true},
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }
void PrintTo(const Injection& i, std::ostream* os) { *os << i.name; }

using KillPoint = std::tuple<Scenario, Injection>;

std::string KillPointName(const ::testing::TestParamInfo<KillPoint>& info) {
  return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

class KillPoints : public ::testing::TestWithParam<KillPoint> {};

TEST_P(KillPoints, EveryPointLeavesOneWholeSetOrARefusalAndTheNextSplitsRepairIt) {
  if (!StraceCanTrace()) GTEST_SKIP() << "strace cannot trace here (ptrace is not permitted), so no kill or fault can be injected";
  const Scenario& s = std::get<0>(GetParam());
  const Injection& inj = std::get<1>(GetParam());
  TempDir dir;
  const std::string source = dir / "s.bin";
  const std::string pieces = PiecesOf(dir, "s.bin");
  const std::string first = pieces + "/s.bin.001";
  const std::string template_ = dir / "older";

  std::string older;
  if (s.olderSize > 0) {
    older = PatternBytes(s.olderSize, 21);
    WriteFile(source, older);
    const CliResult r = Cli(SplitArgs(s.olderFlags, source));
    ASSERT_EQ(r.status, 0) << r.err;
    fs::copy(pieces, template_, fs::copy_options::recursive);
  }
  const std::string fresh = PatternBytes(s.newSize, 22);
  WriteFile(source, fresh);
  std::vector<const std::string*> either = {&fresh};
  if (!older.empty()) either.push_back(&older);
  const std::vector<const std::string*> olderOnly =
      older.empty() ? std::vector<const std::string*>{} : std::vector<const std::string*>{&older};
  const auto reset = [&] {
    fs::remove_all(pieces);
    if (!older.empty()) fs::copy(template_, pieces, fs::copy_options::recursive);
  };
  // The new split: of the source, or of its bytes on standard input into
  // the same folder.
  std::vector<std::string> newSplit = SplitArgs(s.newFlags, source);
  if (s.streamed) {
    newSplit = SplitArgs(s.newFlags, "-");
    newSplit.insert(newSplit.end() - 2, {"--name", "s.bin", "-d", dir.path().string()});
  }
  const std::string newInput = s.streamed ? source : "";

  bool reachedTheEnd = false;
  for (int n = 1; n <= 600 && !reachedTheEnd; ++n) {
    reset();
    const std::string when = std::to_string(n) + (inj.fromThenOn ? "+" : "");
    const Traced r = RunTraced({"-e", std::string("trace=") + inj.calls, "-e",
                                std::string("inject=") + inj.calls + ":" + inj.fault + ":when=" + when},
                               newSplit, "", newInput);
    const std::string context =
        std::string(inj.name) + " #" + std::to_string(n) + " (split status " + std::to_string(r.status) + ")";
    if (!r.injected) {
      // Past the last such call: the split ran to its end untouched.
      ASSERT_EQ(r.status, 0) << context << r.err;
      reachedTheEnd = true;
      ExpectWholeOrRefused(dir, first, {&fresh}, context);
      continue;
    }
    if (inj.restoresOlder && r.status != 0) {
      EXPECT_EQ(r.status, 3) << context << r.err;
      // The older set comes through a failed rename exactly as it was.
      if (!older.empty()) {
        const CliResult m = Cli({"merge", "--quiet", "-o", dir / "joined", first});
        EXPECT_EQ(m.status, 0) << context << ": the older set was lost: " << m.err;
        if (m.status == 0) {
          EXPECT_TRUE(ReadFile(dir / "joined") == older) << context;
        }
        fs::remove(dir / "joined");
      } else {
        ExpectWholeOrRefused(dir, first, olderOnly, context);
      }
    } else {
      ExpectWholeOrRefused(dir, first, either, context);
    }

    // Another split stopped as it reads the source, as Ctrl-C would: still
    // one whole set or a refusal.
    const Traced stopped = RunTraced(
        {"-P", source, "-e", "trace=read,copy_file_range", "-e", "inject=read,copy_file_range:signal=SIGINT:when=1"},
        newSplit, "", newInput);
    EXPECT_EQ(stopped.status, 130) << context << ": the stopped split " << stopped.err;
    ExpectWholeOrRefused(dir, first, either, context + ", then a stopped split");

    // A split that runs to its end leaves the new set and nothing else.
    const CliResult again = RunCli(newSplit, s.streamed ? fresh : "");
    ASSERT_EQ(again.status, 0) << context << again.err;
    EXPECT_EQ(ListFolder(pieces),
              SetNames("s.bin", s.newSize, !HasFlag(s.newFlags, "--no-checksum"), HasFlag(s.newFlags, "--batch")))
        << context;
    ExpectWholeOrRefused(dir, first, {&fresh}, context + ", then a whole split");
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_TRUE(reachedTheEnd || ::testing::Test::HasFailure()) << "the split never ran untouched";
}

INSTANTIATE_TEST_SUITE_P(Table, KillPoints,
                         ::testing::Combine(::testing::ValuesIn(kScenarios), ::testing::ValuesIn(kInjections)),
                         KillPointName);

// ---------------------------------------------------------------------------
// A run paused by strace at a chosen call, so that the test can act while it
// waits, and then let go.

class Paused {
 public:
  // Starts fendrill-cli under strace, stopped (SIGSTOP) at the `when`-th of
  // `calls` touching `path`.
  Paused(const std::string& path, const std::string& calls, int when, const std::vector<std::string>& args) : io_() {
    WriteFile(io_ / "in", "");
    pid_ = ::fork();
    if (pid_ == 0) {
      const int in = ::open((io_ / "in").c_str(), O_RDONLY);
      const int out = ::open((io_ / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = ::open((io_ / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(in, 0);
      ::dup2(out, 1);
      ::dup2(err, 2);
      // LeakSanitizer cannot work under ptrace.
      const char* asan = std::getenv("ASAN_OPTIONS");
      const std::string options = std::string(asan && *asan ? std::string(asan) + ":" : "") + "detect_leaks=0";
      ::setenv("ASAN_OPTIONS", options.c_str(), 1);
      std::vector<std::string> all = {"strace",
                                      "-f",
                                      "-qq",
                                      "-o",
                                      "/dev/null",
                                      "-P",
                                      path,
                                      "-e",
                                      "trace=" + calls,
                                      "-e",
                                      "inject=" + calls + ":signal=SIGSTOP:when=" + std::to_string(when),
                                      FENDRILL_CLI_PATH};
      all.insert(all.end(), args.begin(), args.end());
      std::vector<char*> argv;
      for (auto& a : all) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execvp("strace", argv.data());
      ::_exit(127);
    }
  }
  ~Paused() {
    if (pid_ > 0 && !waited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Paused(const Paused&) = delete;
  Paused& operator=(const Paused&) = delete;

  // The traced program's process, once it has stopped at the call; nothing
  // when it ended first. A traced call stops it for a moment too, so the
  // stop must last.
  std::optional<pid_t> WaitUntilStopped() {
    int steady = 0;
    for (int i = 0; i < 60000; ++i) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        waited_ = true;
        status_ = StatusOf(status);
        return std::nullopt;
      }
      const auto child = Child();
      steady = child && StateOf(*child) == 't' ? steady + 1 : 0;
      if (steady >= 300) return child;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return std::nullopt;
  }
  // Lets the program go on and waits for its end; a continue that came
  // before the stop is sent again.
  CliResult Finish(pid_t child) {
    while (!waited_) {
      ::kill(child, SIGCONT);
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        waited_ = true;
        status_ = StatusOf(status);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return Wait();
  }
  CliResult Wait() {
    if (!waited_) {
      int status = 0;
      ::waitpid(pid_, &status, 0);
      waited_ = true;
      status_ = StatusOf(status);
    }
    return {status_, ReadFile(io_ / "out"), ReadFile(io_ / "err")};
  }

 private:
  std::optional<pid_t> Child() const {
    std::ifstream children("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) + "/children");
    pid_t child = 0;
    if (children >> child) return child;
    return std::nullopt;
  }
  static char StateOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : '?';
  }

  TempDir io_;
  pid_t pid_ = -1;
  bool waited_ = false;
  int status_ = -1;
};

// ---------------------------------------------------------------------------
// A source that shrinks or grows while it is read places nothing.

TEST(ChangingSource, ASourceThatShrinksOrGrowsDuringTheSplitPlacesNoSetAndLeavesTheOlderOne) {
  struct Case {
    const char* name;
    bool olderSet;
    std::uint64_t changedTo;  // the source's length while the split is paused
  } cases[] = {
      {"shrinks, no older set", false, 20000},
      {"shrinks over an older set", true, 20000},
      {"grows over an older set", true, 80000},
  };
  if (!StraceCanTrace()) GTEST_SKIP() << "strace cannot trace here (ptrace is not permitted), so no kill or fault can be injected";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string source = dir / "c.bin";
    const std::string pieces = PiecesOf(dir, "c.bin");
    std::string older;
    if (c.olderSet) {
      older = PatternBytes(30000, 31);
      WriteFile(source, older);
      ASSERT_EQ(Cli(SplitArgs({}, source, "4KB")).status, 0);
    }
    const std::string fresh = PatternBytes(60000, 32);
    WriteFile(source, fresh);
    const auto before = c.olderSet ? ListFolder(pieces) : std::vector<std::string>{};

    // Paused at its second read of the source, with the first piece read.
    Paused split(source, "read,copy_file_range", 2, SplitArgs({}, source, "4KB"));
    const auto child = split.WaitUntilStopped();
    ASSERT_TRUE(child) << "the split did not pause: " << split.Wait().err;
    ASSERT_EQ(::truncate(source.c_str(), static_cast<off_t>(c.changedTo)), 0);
    const CliResult r = split.Finish(*child);

    EXPECT_EQ(r.status, 4) << r.out << r.err;
    EXPECT_TRUE(Contains(r.out + r.err, "分割未成功")) << r.out << r.err;
    if (c.olderSet) {
      EXPECT_EQ(ListFolder(pieces), before) << "the older set is untouched";
      const CliResult m = Cli({"merge", "--quiet", "-o", dir / "joined", pieces + "/c.bin.001"});
      EXPECT_EQ(m.status, 0) << m.err;
      if (m.status == 0) {
        EXPECT_TRUE(ReadFile(dir / "joined") == older);
      }
    } else {
      EXPECT_FALSE(fs::exists(pieces)) << "the folder this split made is gone";
    }
  }
}

// ---------------------------------------------------------------------------
// Older pieces numbered past a gap go with the rest of the older set.

TEST(OlderPiecesPastAGap, AShorterResplitLeavesOnlyItsOwnSetWhereverTheOlderSetHadGaps) {
  struct Case {
    const char* name;
    std::vector<std::string> removed;  // from the older set of 9 pieces
    std::vector<std::string> planted;  // stray older pieces added
  } cases[] = {
      {"gap right after the new count", {"g.bin.004"}, {}},
      {"gap further up", {"g.bin.006", "g.bin.007"}, {}},
      {"a stray piece far past the end", {}, {"g.bin.050", "g.bin.1000"}},
      {"every piece past the new set but the last missing",
       {"g.bin.004", "g.bin.005", "g.bin.006", "g.bin.007", "g.bin.008"},
       {}},
  };
  for (const Case& c : cases) {
    for (const bool checksum : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (checksum ? "" : ", without checksums"));
      TempDir dir;
      const std::string source = dir / "g.bin";
      const std::string pieces = PiecesOf(dir, "g.bin");
      const std::vector<std::string> flags =
          checksum ? std::vector<std::string>{} : std::vector<std::string>{"--no-checksum"};
      WriteFile(source, PatternBytes(8500, 41));
      ASSERT_EQ(Cli(SplitArgs(flags, source)).status, 0);
      for (const auto& name : c.removed) ASSERT_TRUE(fs::remove(pieces + "/" + name)) << name;
      for (const auto& name : c.planted) WriteFile(pieces + "/" + name, PatternBytes(1024, 43));

      const std::string fresh = PatternBytes(3000, 42);
      WriteFile(source, fresh);
      const CliResult r = Cli(SplitArgs(flags, source));
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(ListFolder(pieces), SetNames("g.bin", 3000, checksum, false));
      const CliResult m = Cli({"merge", "--quiet", "-o", dir / "joined", pieces + "/g.bin.001"});
      EXPECT_EQ(m.status, 0) << m.err;
      if (m.status == 0) {
        EXPECT_TRUE(ReadFile(dir / "joined") == fresh);
      }
    }
  }
}

// ---------------------------------------------------------------------------
// A file size limit (ulimit -f) is a file error like any other.

TEST(FileSizeLimit, ASplitOrMergePastTheLimitSaysTheFileIsTooLargeAndLeavesNothing) {
  TempDir dir;
  const std::string source = dir / "f.bin";
  const std::string bytes = PatternBytes(20000, 51);
  WriteFile(source, bytes);
  // 4 KiB: below one 8 KiB piece.
  const Traced s = RunTraced({}, SplitArgs({}, source, "8KB"), "ulimit -f 4 && ");
  EXPECT_EQ(s.status, 3) << s.err;
  EXPECT_TRUE(Contains(s.err, "文件太大")) << s.err;
  EXPECT_EQ(ListFolder(dir.path().string()), std::vector<std::string>{"f.bin"}) << "nothing stays";

  ASSERT_EQ(Cli(SplitArgs({}, source, "8KB")).status, 0);
  const std::string pieces = PiecesOf(dir, "f.bin");
  // The pieces fit under 12 KiB, the whole file does not.
  for (const bool replacing : {false, true}) {
    SCOPED_TRACE(replacing ? "replacing a file" : "a new file");
    if (replacing) WriteFile(dir / "out", "kept");
    const Traced m =
        RunTraced({}, {"merge", "--quiet", "--yes", "-o", dir / "out", pieces + "/f.bin.001"}, "ulimit -f 12 && ");
    EXPECT_EQ(m.status, 3) << m.err;
    EXPECT_TRUE(Contains(m.err, "文件太大")) << m.err;
    EXPECT_FALSE(Contains(m.out, "合并成功"));
    if (replacing) {
      EXPECT_EQ(ReadFile(dir / "out"), "kept");
    } else {
      EXPECT_FALSE(fs::exists(dir / "out"));
    }
    std::vector<std::string> expected = {"f.bin", "f.bin子文件"};
    if (replacing) expected.push_back("out");
    EXPECT_EQ(ListFolder(dir.path().string()), expected) << "no temporary stays";
  }
}

// ---------------------------------------------------------------------------
// An output under a name the set's machinery might own: either refused or
// written, but the set stays joinable and the next split does not take it.

TEST(OutputsBesideTheSet, NoOutputNameMakesTheSetLookInterruptedOrIsRemovedByTheNextSplit) {
  const char* names[] = {".h.bin.001.part", ".h.bin.duv.part", ".h.bin.sha256.part",
                         ".h.bin.parts",    ".h.bin.older",    ".h.bin.placing"};
  for (const char* name : names) {
    for (const bool fromNameFile : {false, true}) {
      SCOPED_TRACE(std::string(name) + (fromNameFile ? " from the name file" : " from -o"));
      TempDir dir;
      const std::string source = dir / "h.bin";
      const std::string bytes = PatternBytes(2500, 61);
      WriteFile(source, bytes);
      ASSERT_EQ(Cli(SplitArgs({}, source)).status, 0);
      const std::string pieces = PiecesOf(dir, "h.bin");
      const std::string output = pieces + "/" + name;
      CliResult m;
      if (fromNameFile) {
        // A name file of another program's making; without -o the merge
        // writes beside the pieces under the name it gives.
        WriteFile(pieces + "/h.bin.duv", name);
        m = Cli({"merge", "--quiet", pieces + "/h.bin.001"});
      } else {
        m = Cli({"merge", "--quiet", "-o", output, pieces + "/h.bin.001"});
      }
      EXPECT_TRUE(m.status == 0 || m.status == 1) << m.err;
      if (m.status == 1) {
        EXPECT_FALSE(fs::exists(output)) << "refused, yet written";
      }
      const bool written = m.status == 0;

      // The set still joins.
      const CliResult again = Cli({"merge", "--quiet", "-o", dir / "joined", pieces + "/h.bin.001"});
      EXPECT_EQ(again.status, 0) << again.err;
      // The next split of the title keeps what the user made.
      ASSERT_EQ(Cli(SplitArgs({}, source)).status, 0);
      if (written) {
        EXPECT_TRUE(fs::is_regular_file(output)) << "the next split removed the user's file";
        if (fs::is_regular_file(output)) {
          EXPECT_TRUE(ReadFile(output) == bytes);
        }
      }
      const CliResult last = Cli({"merge", "--quiet", "-o", dir / "joined2", pieces + "/h.bin.001"});
      EXPECT_EQ(last.status, 0) << last.err;
    }
  }
}

// ---------------------------------------------------------------------------
// A set that a merge is reading.

TEST(SetInUse, ASplitStartedWhileAMergeReadsTheSetSaysItIsBeingReadAndTheMergeEndsWell) {
  if (!StraceCanTrace()) GTEST_SKIP() << "strace cannot trace here (ptrace is not permitted), so no kill or fault can be injected";
  TempDir dir;
  const std::string source = dir / "r.bin";
  const std::string bytes = PatternBytes(9000, 71);
  WriteFile(source, bytes);
  ASSERT_EQ(Cli(SplitArgs({}, source)).status, 0);
  const std::string pieces = PiecesOf(dir, "r.bin");
  const auto before = ListFolder(pieces);

  // The merge, paused as it reads the second piece.
  Paused merge(pieces + "/r.bin.002", "read,copy_file_range", 1,
               {"merge", "--quiet", "-o", dir / "joined", pieces + "/r.bin.001"});
  const auto child = merge.WaitUntilStopped();
  ASSERT_TRUE(child) << "the merge did not pause: " << merge.Wait().err;
  WriteFile(source, PatternBytes(9000, 72));
  const CliResult s = Cli(SplitArgs({}, source));
  EXPECT_EQ(s.status, 1) << s.err;
  EXPECT_TRUE(Contains(s.err, "正在被读取")) << s.err;
  EXPECT_FALSE(Contains(s.err, "正在被写入")) << s.err;
  EXPECT_EQ(ListFolder(pieces), before);
  const CliResult m = merge.Finish(*child);
  EXPECT_EQ(m.status, 0) << m.err;
  EXPECT_TRUE(ReadFile(dir / "joined") == bytes);
}

// ---------------------------------------------------------------------------
// Where the merged file goes.

TEST(OutputNames, ATrailingSlashMeansAFolderThatMustExist) {
  TempDir dir;
  const std::string source = dir / "o.bin";
  const std::string bytes = PatternBytes(2500, 81);
  WriteFile(source, bytes);
  ASSERT_EQ(Cli(SplitArgs({}, source)).status, 0);
  const std::string first = PiecesOf(dir, "o.bin") + "/o.bin.001";
  fs::create_directory(dir / "there");
  WriteFile(dir / "afile", "a file, not a folder");

  struct Case {
    const char* output;
    int status;
    const char* result;  // the file that holds the joined bytes, if any
    const char* said;
  } cases[] = {
      {"missing/", 3, nullptr, "文件或目录不存在"},
      {"there/", 0, "there/o.bin", nullptr},
      {"afile/", 3, nullptr, "不是目录"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    const CliResult m = Cli({"merge", "--quiet", "-o", dir / c.output, first});
    EXPECT_EQ(m.status, c.status) << m.err;
    if (c.said) {
      EXPECT_TRUE(Contains(m.err, c.said)) << m.err;
    }
    if (c.result) {
      EXPECT_TRUE(fs::is_regular_file(dir / c.result) && ReadFile(dir / c.result) == bytes);
    }
  }
  EXPECT_FALSE(fs::exists(dir / "missing"));
  EXPECT_EQ(ReadFile(dir / "afile"), "a file, not a folder");
  EXPECT_EQ(ListFolder(dir / "there"), std::vector<std::string>{"o.bin"});
}

TEST(OutputNames, ADanglingLinkAtTheOutputNameIsAskedAboutAndReplacedNotFollowed) {
  TempDir dir;
  const std::string source = dir / "l.bin";
  const std::string bytes = PatternBytes(2500, 82);
  WriteFile(source, bytes);
  ASSERT_EQ(Cli(SplitArgs({}, source)).status, 0);
  const std::string first = PiecesOf(dir, "l.bin") + "/l.bin.001";
  fs::create_symlink(dir / "nowhere", dir / "link");

  // No terminal and no --yes: the question is answered no.
  const CliResult asked = Cli({"merge", "--quiet", "-o", dir / "link", first});
  EXPECT_EQ(asked.status, 1) << asked.out << asked.err;
  EXPECT_TRUE(Contains(asked.out + asked.err, "已存在，要覆盖吗")) << asked.out << asked.err;
  EXPECT_TRUE(fs::is_symlink(dir / "link"));
  EXPECT_FALSE(fs::exists(dir / "nowhere"));

  const CliResult yes = Cli({"merge", "--quiet", "--yes", "-o", dir / "link", first});
  EXPECT_EQ(yes.status, 0) << yes.err;
  EXPECT_FALSE(fs::is_symlink(dir / "link"));
  EXPECT_TRUE(ReadFile(dir / "link") == bytes);
  EXPECT_FALSE(fs::exists(dir / "nowhere")) << "the link was followed";
}

// ---------------------------------------------------------------------------
// Long names: every name whose set fits the file system splits and joins;
// one that does not is refused before anything is written.

TEST(LongNames, EveryNameWhosePiecesFolderFitsSplitsAndJoinsAndALongerOneIsRefusedCleanly) {
  for (const std::size_t length : {240u, 243u, 244u, 245u, 246u, 247u}) {
    for (const bool checksum : {true, false}) {
      SCOPED_TRACE(std::to_string(length) + (checksum ? " bytes" : " bytes, without checksums"));
      TempDir dir;
      const std::string name = std::string(length - 4, 'n') + ".bin";
      const std::string bytes = PatternBytes(2500, 91);
      WriteFile(dir / name, bytes);
      const std::vector<std::string> flags =
          checksum ? std::vector<std::string>{"--batch"} : std::vector<std::string>{"--batch", "--no-checksum"};
      const CliResult s = Cli(SplitArgs(flags, dir / name));
      // The folder is the name and "子文件", nine bytes more.
      if (length + 9 > 255) {
        EXPECT_EQ(s.status, 3) << s.err;
        EXPECT_TRUE(Contains(s.err, "文件名太长")) << s.err;
        EXPECT_EQ(ListFolder(dir.path().string()), std::vector<std::string>{name});
        continue;
      }
      EXPECT_EQ(s.status, 0) << s.err;
      if (s.status != 0) continue;
      const std::string pieces = PiecesOf(dir, name);
      EXPECT_EQ(ListFolder(pieces), SetNames(name, 2500, checksum, true));
      const CliResult m = Cli({"merge", "--quiet", "-o", dir / "joined", pieces + "/" + name + ".001"});
      EXPECT_EQ(m.status, 0) << m.err;
      if (m.status == 0) {
        EXPECT_TRUE(ReadFile(dir / "joined") == bytes);
      }
      if (checksum) {
        EXPECT_EQ(Cli({"verify", pieces + "/" + name + ".001"}).status, 0);
      }
    }
  }
}

}  // namespace
}  // namespace fendrill::test
