// A set proves itself: the real fendrill-cli against planted links and
// special files, incomplete and damaged sets, killed splits, and GNU split
// and sha256sum as peers.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "cli_runner.h"
#include "test_support.h"

namespace fendrill::test {
namespace {

using Result = CliResult;

// Runs the command-line program on sets of pieces in temporary folders and judges it by exit
// status, messages and the files left behind. Tests mostly follow one path: SplitReal cuts a
// pattern file, PiecesOf finds the folder of pieces, the test plants, removes or damages something
// there, and Cli runs merge or verify on the first piece. Tests that need a split still in
// progress start it with StartSplit instead, which gives them a pid, and poll HiddenParts through
// WaitWhileRunning until enough parts exist. The expected statuses tell outcomes apart: 1 for a
// set or output that is refused, 4 for contents that do not match their checksums.
Result Cli(const std::vector<std::string>& args, const std::string& cwd = "/") { return RunCli(args, "", cwd); }

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Uses lstat, so a symlink would report its own bits and not its target's. The mask keeps setuid,
// setgid and sticky along with the nine permission bits. If lstat fails, the test is marked failed
// and 0 comes back from the zeroed struct.
unsigned ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Returns the shell's exit status, or -1 when the shell did not exit normally, so a check against
// 0 also fails when the command could not be run at all.
int Shell(const std::string& cmd) {
  const int raw = std::system(cmd.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// A source of `size` pattern bytes cut by the real program into pieces of
// `pieceArg`; returns the source's bytes.
std::string SplitReal(const TempDir& dir, const std::string& name, std::uint64_t size, const std::string& pieceArg,
                      std::uint32_t seed = 1, const std::vector<std::string>& flags = {}) {
  // The seed selects the contents: tests that split the same name twice pass different seeds, so
  // that bytes from the older set cannot pass for the new ones.
  const std::string bytes = PatternBytes(size, seed);
  WriteFile(dir / name, bytes);
  std::vector<std::string> args = {"split", "--quiet"};
  // Extra flags go ahead of the two positional arguments, the source and the piece size.
  args.insert(args.end(), flags.begin(), flags.end());
  args.push_back(dir / name);
  args.push_back(pieceArg);
  // The status check is not fatal: after a failed split the caller still gets the bytes back and
  // goes on, with the failure already recorded.
  const Result r = Cli(args);
  EXPECT_EQ(r.status, 0) << r.err;
  return bytes;
}

// A set lives beside its source, in a folder with the source's name plus this suffix. Every test
// that looks inside a set made by the program depends on this rule.
std::string PiecesOf(const TempDir& dir, const std::string& name) { return dir / (name + "子文件"); }

// ---------------------------------------------------------------------------
// Links and special files planted where a split writes.

struct PlantCase {
  const char* name;
  // Plants into the folder `pieces`, next to the source `source`; `victim`
  // is a file of the user's outside the set.
  void (*plant)(const std::string& pieces, const std::string& source, const std::string& victim);
  // 0 means the split must succeed in spite of the plant and leave a whole set. In the cases with
  // 3, a folder the split would write into is itself a link, and the split must give up.
  int status;  // of the split
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in
// failure messages, where it would otherwise dump the struct's raw bytes.
void PrintTo(const PlantCase& c, std::ostream* os) { *os << c.name; }

const PlantCase kPlants[] = {
    {"hard_link_to_the_source_as_a_piece",
     [](const std::string& p, const std::string& s, const std::string&) {
       // The split has not run yet when a plant is made, so the plant creates the pieces folder
       // itself.
       fs::create_directory(p);
       // This name and the source share one inode. A split that opened its second piece for
       // writing in place would overwrite the very file it is reading.
       fs::create_hard_link(s, p + "/d.bin.002");
     },
     0},
    {"symlink_to_the_source_as_the_first_piece",
     [](const std::string& p, const std::string& s, const std::string&) {
       fs::create_directory(p);
       fs::create_symlink(s, p + "/d.bin.001");
     },
     0},
    {"symlink_to_a_file_of_the_user_as_a_piece",
     [](const std::string& p, const std::string&, const std::string& v) {
       fs::create_directory(p);
       fs::create_symlink(v, p + "/d.bin.002");
     },
     0},
    {"symlink_to_a_file_of_the_user_as_the_name_file_and_checksums",
     [](const std::string& p, const std::string&, const std::string& v) {
       fs::create_directory(p);
       // Both side files point at the same victim, so writing either one through its link would
       // show up as changed text.
       fs::create_symlink(v, p + "/d.bin.duv");
       fs::create_symlink(v, p + "/d.bin.sha256");
     },
     0},
    {"symlink_under_a_hidden_part_name",
     [](const std::string& p, const std::string&, const std::string& v) {
       fs::create_directory(p);
       // Here the link sits under a temporary name and not a final one, so checking only the names
       // of finished pieces would miss it.
       fs::create_symlink(v, p + "/.d.bin.001.part");
     },
     0},
    {"symlink_to_another_folder_under_the_name_the_new_set_is_written_in",
     [](const std::string& p, const std::string&, const std::string& v) {
       fs::create_directory(p);
       // The link leads to the folder that holds the victim. Parts written through it would land
       // there, which the test notices by listing that folder.
       fs::create_directory_symlink(fs::path(v).parent_path(), p + "/.d.bin.parts");
     },
     3},
    {"pieces_folder_is_a_symlink_to_another_folder",
     [](const std::string& p, const std::string&, const std::string& v) {
       fs::create_symlink(fs::path(v).parent_path(), p);
     },
     3},
};

class PlantedForSplit : public ::testing::TestWithParam<PlantCase> {};

TEST_P(PlantedForSplit, NothingIsWrittenThroughItAndTheSetThatAppearsIsWhole) {
  TempDir dir, elsewhere;
  // 2500 bytes in 1KB pieces give 1024 + 1024 + 452, so the set has pieces 001 to 003 and the
  // planted names 001 and 002 are ones this split really uses.
  const std::string bytes = PatternBytes(2500, 4);
  WriteFile(dir / "d.bin", bytes);
  const std::string victim = elsewhere / "private.txt";
  WriteFile(victim, "the user's own words");
  const std::string pieces = PiecesOf(dir, "d.bin");
  GetParam().plant(pieces, dir / "d.bin", victim);

  const Result r = Cli({"split", "--quiet", dir / "d.bin", "1KB"});
  EXPECT_EQ(r.status, GetParam().status) << r.err;
  // Comparing inside EXPECT_TRUE keeps kilobytes of binary data out of the message when the
  // contents differ.
  EXPECT_TRUE(ReadFile(dir / "d.bin") == bytes) << "the source is untouched";
  EXPECT_EQ(ReadFile(victim), "the user's own words");
  // Unchanged text in the victim is not enough: a split that followed a folder link would add new
  // files next to it, and only the listing shows those.
  EXPECT_EQ(ListFolder(elsewhere.path().string()), (std::vector<std::string>{"private.txt"}));
  // A refused split leaves no new set, so the checks on the finished pieces apply only to the
  // cases that succeed.
  if (GetParam().status != 0) return;
  // Reading a file follows links, so a piece that was still a link could hold the right bytes and
  // pass the merge below. The file type has to be checked separately.
  for (const char* name : {"d.bin.001", "d.bin.002", "d.bin.003", "d.bin.duv", "d.bin.sha256"})
    EXPECT_FALSE(fs::is_symlink(pieces + "/" + name)) << name;
  const Result m = Cli({"merge", "--quiet", "-o", dir / "joined", pieces + "/d.bin.001"});
  EXPECT_EQ(m.status, 0) << m.err;
  EXPECT_TRUE(ReadFile(dir / "joined") == bytes);
}

INSTANTIATE_TEST_SUITE_P(Plants, PlantedForSplit, ::testing::ValuesIn(kPlants), PrintedName());

// ---------------------------------------------------------------------------
// Pieces that are not regular files refuse the set before anything is
// written, naming the piece, and never wait.

struct SpecialCase {
  const char* name;
  // The original is removed before the replacement is made, since mkfifo, symlink and mkdir do not
  // replace an existing file.
  const char* piece;  // which file of the set is replaced
  void (*make)(const std::string& path, const std::string& outside);
};
void PrintTo(const SpecialCase& c, std::ostream* os) { *os << c.name; }

// Each kind defeats a different shortcut. Opening a fifo for reading blocks until a writer comes,
// /dev/zero never reaches an end, and a link to a file of the right length passes any check on
// size alone.
const SpecialCase kSpecials[] = {
    {"symlink_to_a_private_file_of_the_same_length", "s.bin.002",
     [](const std::string& p, const std::string& outside) { fs::create_symlink(outside, p); }},
    {"fifo", "s.bin.002", [](const std::string& p, const std::string&) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
    {"fifo_as_the_first_piece", "s.bin.001",
     [](const std::string& p, const std::string&) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
    {"symlink_to_dev_zero", "s.bin.003", [](const std::string& p, const std::string&) { fs::create_symlink("/dev/zero", p); }},
    {"folder_named_like_a_piece", "s.bin.002", [](const std::string& p, const std::string&) { fs::create_directory(p); }},
    {"fifo_as_the_name_file", "s.bin.duv",
     [](const std::string& p, const std::string&) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
};

class SpecialPiece : public ::testing::TestWithParam<SpecialCase> {};

TEST_P(SpecialPiece, RefusesTheSetNamingItAndWritesNothing) {
  TempDir dir, elsewhere;
  SplitReal(dir, "s.bin", 2500, "1KB");
  const std::string pieces = PiecesOf(dir, "s.bin");
  const std::string outside = elsewhere / "secret";
  // 1024 bytes is exactly the length of piece 002 in a 2500-byte set cut at 1KB, so the length
  // cannot give the linked file away.
  WriteFile(outside, PatternBytes(1024, 99));
  fs::remove(pieces + "/" + GetParam().piece);
  GetParam().make(pieces + "/" + GetParam().piece, outside);
  // Taken after the replacement, so the later comparison covers only what the commands did.
  const auto before = ListFolder(pieces);

  const Result info = Cli({"info", pieces + "/s.bin.001"});
  // 137 is 128 + 9, the usual status of a process ended by SIGKILL, and the test reads it as a
  // command that hung. Nothing else is asked of info, which may succeed or fail here.
  EXPECT_NE(info.status, 137) << "info waited";
  const Result m = Cli({"merge", "--quiet", "--yes", "-o", dir / "out", pieces + "/s.bin.001"});
  EXPECT_NE(m.status, 137) << "merge waited";
  EXPECT_NE(m.status, 0);
  // The message must name the replaced file itself, even though the command line only mentions
  // piece 001.
  EXPECT_TRUE(Contains(m.err, GetParam().piece)) << m.err;
  EXPECT_FALSE(fs::exists(dir / "out"));
  EXPECT_EQ(ListFolder(pieces), before);
  const Result v = Cli({"verify", pieces + "/s.bin.001"});
  EXPECT_NE(v.status, 0);
  EXPECT_NE(v.status, 137);
}

INSTANTIATE_TEST_SUITE_P(Specials, SpecialPiece, ::testing::ValuesIn(kSpecials), PrintedName());

// ---------------------------------------------------------------------------
// Incomplete sets are refused, naming what is missing.

struct IncompleteCase {
  const char* name;
  std::vector<std::string> removed;
  // False splits with --no-checksum, so the set has no .sha256 file whose list could reveal the
  // missing piece.
  bool manifest;
  const char* named;  // in the message
};
void PrintTo(const IncompleteCase& c, std::ostream* os) { *os << c.name; }

class IncompleteSet : public ::testing::TestWithParam<IncompleteCase> {};

TEST_P(IncompleteSet, IsRefusedNamingTheMissingPieceAndNothingIsWritten) {
  TempDir dir;
  const std::vector<std::string> flags =
      GetParam().manifest ? std::vector<std::string>{} : std::vector<std::string>{"--no-checksum"};
  // 4500 bytes give four pieces of 1024 and a last one of 404, so g.bin.005 is the short last
  // piece. With it gone, 001 to 004 run without a gap and are all full length, so neither the
  // numbering nor an odd size among them shows the loss.
  SplitReal(dir, "g.bin", 4500, "1KB", 3, flags);
  const std::string pieces = PiecesOf(dir, "g.bin");
  for (const auto& name : GetParam().removed) ASSERT_TRUE(fs::remove(pieces + "/" + name)) << name;
  // An output already exists and --yes allows replacing it, so finding "kept" afterwards proves
  // that the refusal came before the output was touched.
  WriteFile(dir / "out", "kept");

  const Result m = Cli({"merge", "--quiet", "--yes", "-o", dir / "out", pieces + "/g.bin.001"});
  EXPECT_EQ(m.status, 1) << m.out << m.err;
  EXPECT_TRUE(Contains(m.err, GetParam().named)) << m.err;
  EXPECT_FALSE(Contains(m.out, "合并成功"));
  EXPECT_EQ(ReadFile(dir / "out"), "kept");
}

// When two pieces are missing, the message is expected to name the first of them, 004.
INSTANTIATE_TEST_SUITE_P(
    Sets, IncompleteSet,
    ::testing::Values(IncompleteCase{"gap_with_checksums", {"g.bin.002"}, true, "g.bin.002"},
                      IncompleteCase{"gap_without_checksums", {"g.bin.003"}, false, "g.bin.003"},
                      IncompleteCase{"missing_last_with_checksums", {"g.bin.005"}, true, "g.bin.005"},
                      IncompleteCase{"missing_last_without_checksums", {"g.bin.005"}, false, "g.bin.005"},
                      IncompleteCase{"missing_last_two", {"g.bin.004", "g.bin.005"}, false, "g.bin.004"}),
    PrintedName());

// A split runs as a child until `ready` says so, then is killed with SIGKILL.
// The folder it leaves is refused or joins to the source byte for byte.
struct KillMoment {
  const char* name;
  // How many hidden parts of the new set must be there before the kill.
  int partsWritten;
  bool olderSet;  // an older, complete set of the same title is there first
};
void PrintTo(const KillMoment& c, std::ostream* os) { *os << c.name; }

// The files a split has written and not yet placed: those in its hidden
// folder of parts.
int HiddenParts(const std::string& folder) {
  int n = 0;
  // The error code versions let a folder that does not exist yet count as 0 parts, which is the
  // normal state just after the split starts. The inner loop also stops quietly if the hidden
  // folder goes away while it is being read.
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    if (!e.path().filename().string().ends_with(".parts")) continue;
    for (auto it = fs::directory_iterator(e.path(), ec); !ec && it != fs::directory_iterator(); it.increment(ec)) ++n;
  }
  return n;
}

pid_t StartSplit(const std::string& source, const std::string& size) {
  // The child execs the program directly, with no shell in between, so the returned pid is the
  // split itself and SIGKILL reaches it and not a parent of it.
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Between fork and exec the child makes only plain system calls, and _exit ends it if exec
    // fails. An ordinary exit would run the test program's own exit handlers and flush its buffers
    // a second time.
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execl(FENDRILL_CLI_PATH, "fendrill-cli", "split", "--quiet", source.c_str(), size.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}

// Waits until `done` holds or the child ended; false when it ended first.
template <typename Done>
bool WaitWhileRunning(pid_t pid, Done done) {
  // Gives up after 20000 rounds of at least 500 microseconds, so no sooner than 10 seconds. A
  // timeout therefore returns false as well, just like a child that ended.
  for (int i = 0; i < 20000; ++i) {
    // The condition is tested before the child's state, so a moment that was reached still counts
    // if the child has ended since.
    if (done()) return true;
    int status = 0;
    // This waitpid reaps the child, so a later wait for the same pid finds nothing and returns at
    // once.
    if (::waitpid(pid, &status, WNOHANG) == pid) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return false;
}

class KilledSplit : public ::testing::TestWithParam<KillMoment> {};

TEST_P(KilledSplit, LeavesAFolderThatMergeRefusesOrJoinsWholeAndTheNextSplitCleansUp) {
  TempDir dir;
  const std::string source = dir / "big.img";
  const std::string pieces = PiecesOf(dir, "big.img");
  std::string older;
  if (GetParam().olderSet) {
    // This also writes a small big.img, which is replaced below while its pieces stay in the
    // folder. The bytes are kept here because the source file will no longer hold them.
    older = SplitReal(dir, "big.img", 3000, "1KB", 5);
  }
  // A large sparse source: its pieces take a while to write and hash.
  {
    const int fd = ::open(source.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // 1536 << 20 is 1.5 GiB, made as a hole that takes almost no disk space. With 16MB pieces that
    // is 1536 / 16 = 96 full ones, so even the case that waits for 90 parts can be caught before
    // the end.
    ASSERT_EQ(::ftruncate(fd, 1536ll << 20), 0);
    ASSERT_EQ(::pwrite(fd, "marked", 6, 1000), 6);
    ::close(fd);
  }
  const pid_t pid = StartSplit(source, "16MB");
  const int wanted = GetParam().partsWritten;
  const bool caught = WaitWhileRunning(pid, [&] { return HiddenParts(pieces) >= wanted; });
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  // The skip comes after the kill and the wait, so the child never outlives the test's folder. A
  // split that finishes too soon makes the case say nothing, not fail.
  if (!caught) GTEST_SKIP() << "the split ended before the moment";

  const Result m = Cli({"merge", "--quiet", "-o", dir / "joined", pieces + "/big.img.001"});
  if (m.status == 0) {
    // Only the older set, whole, may still join.
    ASSERT_TRUE(GetParam().olderSet);
    // No kill moment lies after the new set is complete, so a successful merge can only have read
    // the older 3000 bytes, and a mixture of both sets would differ from them.
    EXPECT_TRUE(ReadFile(dir / "joined") == older);
  } else {
    EXPECT_FALSE(fs::exists(dir / "joined"));
    EXPECT_FALSE(Contains(m.out, "合并成功"));
  }

  // The next split of the title removes what the killed one left.
  fs::remove(dir / "joined");
  // 5000 bytes give 4 × 1024 + 904, five pieces, two more than the older set had.
  const std::string fresh = SplitReal(dir, "big.img", 5000, "1KB", 8);
  EXPECT_EQ(HiddenParts(pieces), 0);
  // HiddenParts is also 0 for a hidden folder that is empty, so this full listing, which includes
  // dot names, is what proves that the folder itself is gone.
  EXPECT_EQ(ListFolder(pieces), (std::vector<std::string>{"big.img.001", "big.img.002", "big.img.003", "big.img.004",
                                                          "big.img.005", "big.img.duv", "big.img.sha256"}));
  const Result again = Cli({"merge", "--quiet", "-o", dir / "joined", pieces + "/big.img.001"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_TRUE(ReadFile(dir / "joined") == fresh);
}

INSTANTIATE_TEST_SUITE_P(Moments, KilledSplit,
                         ::testing::Values(KillMoment{"first_part_appears", 1, false},
                                           KillMoment{"first_part_over_an_older_set", 1, true},
                                           KillMoment{"after_five_parts", 5, false},
                                           KillMoment{"after_forty_parts_over_an_older_set", 40, true},
                                           KillMoment{"after_ninety_parts", 90, false}),
                         PrintedName());

TEST(ConcurrentSplit, AMergeWhileASplitOfTheSetIsWritingIsRefused) {
  TempDir dir;
  const std::string older = SplitReal(dir, "c.img", 3000, "1KB", 6);
  const std::string pieces = PiecesOf(dir, "c.img");
  const std::string source = dir / "c.img";
  {
    // The file exists from the split above, so no O_CREAT is needed. Truncating and then growing
    // it swaps the 3000 bytes for a long hole and leaves the older set in place.
    const int fd = ::open(source.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 1536ll << 20), 0);
    ::close(fd);
  }
  const pid_t pid = StartSplit(source, "16MB");
  const bool caught = WaitWhileRunning(pid, [&] { return HiddenParts(pieces) >= 1; });
  Result m;
  // The merge has to run before the kill, while the split is alive. A whole older set of the same
  // title lies in the folder, so the refusal must come from the split in progress and not from
  // missing pieces.
  if (caught) m = Cli({"merge", "--quiet", "-o", dir / "joined", pieces + "/c.img.001"});
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  if (!caught) GTEST_SKIP() << "the split ended first";
  EXPECT_EQ(m.status, 1) << m.err;
  EXPECT_TRUE(Contains(m.err, "这组子文件正在被写入")) << m.err;
  EXPECT_FALSE(fs::exists(dir / "joined"));
}

// ---------------------------------------------------------------------------
// Damage that keeps every length: only the checksums can tell.

TEST(SameLengthDamage, AChangedByteOrAPieceOfAnotherSplitFailsTheMergeNamingIt) {
  struct Case {
    const char* name;
    void (*damage)(const TempDir& dir, const std::string& pieces);
    const char* named;
  } cases[] = {
      {"one byte changed in the middle piece",
       [](const TempDir&, const std::string& p) {
         std::string b = ReadFile(p + "/m.bin.002");
         // Flipping a bit with XOR always changes the byte, whatever the pattern holds there, and
         // leaves the length alone.
         b[500] = static_cast<char>(b[500] ^ 1);
         WriteFile(p + "/m.bin.002", b);
       },
       "m.bin.002"},
      {"one byte changed in the short last piece",
       [](const TempDir&, const std::string& p) {
         std::string b = ReadFile(p + "/m.bin.003");
         b[0] = static_cast<char>(b[0] ^ 0x80);
         WriteFile(p + "/m.bin.003", b);
       },
       "m.bin.003"},
      {"a piece of another source of the same size",
       [](const TempDir& dir, const std::string& p) {
         TempDir other;
         // Same name and size but seed 77 in place of 2, so the foreign piece 002 fits in name and
         // in its 1024 bytes and differs only in content.
         SplitReal(other, "m.bin", 2500, "1KB", 77);
         fs::copy_file(PiecesOf(other, "m.bin") + "/m.bin.002", p + "/m.bin.002", fs::copy_options::overwrite_existing);
         (void)dir;
       },
       "m.bin.002"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    SplitReal(dir, "m.bin", 2500, "1KB", 2);
    const std::string pieces = PiecesOf(dir, "m.bin");
    c.damage(dir, pieces);
    WriteFile(dir / "out", "kept");
    // 0640 lets the check further down tell whether the old file was left alone or replaced by one
    // with the same text and other permissions.
    ASSERT_EQ(::chmod((dir / "out").c_str(), 0640), 0);

    const Result m = Cli({"merge", "--yes", "-o", dir / "out", pieces + "/m.bin.001"});
    // Damage gives 4, where an incomplete set gives 1, so scripts can tell the two apart.
    EXPECT_EQ(m.status, 4) << m.err;
    EXPECT_TRUE(Contains(m.out, "合并未成功")) << m.out;
    EXPECT_TRUE(Contains(m.err, std::string("子文件") + c.named)) << m.err;
    EXPECT_EQ(ReadFile(dir / "out"), "kept");
    EXPECT_EQ(ModeOf(dir / "out"), 0640u);
    EXPECT_EQ(ListFolder(dir.path().string()), (std::vector<std::string>{"m.bin", "m.bin子文件", "out"}))
        << "no temporary stays";

    const Result v = Cli({"verify", pieces + "/m.bin.001"});
    EXPECT_EQ(v.status, 4);
    EXPECT_TRUE(Contains(v.err, c.named)) << v.err;
    // sha256sum, which nobody here wrote, sees the same.
    EXPECT_NE(Shell("cd " + ShellQuote(pieces) + " && sha256sum --quiet -c m.bin.sha256 >/dev/null 2>&1"), 0);
  }
}

// ---------------------------------------------------------------------------
// Peers.

TEST(Peers, Sha256sumAcceptsTheChecksumsOfEverySplitAndVerifyAgrees) {
  for (const std::string& name : {std::string("plain.bin"), std::string("报告 2024.doc"), std::string("exact.bin")}) {
    SCOPED_TRACE(name);
    TempDir dir;
    // 3072 is exactly 3 × 1024 and yields a fourth, empty piece, while 2600 gives 1024 + 1024 +
    // 552. That is why the line counts below are 4 and 3.
    SplitReal(dir, name, name == "exact.bin" ? 3072 : 2600, "1KB", 9);
    const std::string pieces = PiecesOf(dir, name);
    const std::string manifest = ReadFile(pieces + "/" + name + ".sha256");
    // Every piece, the empty last one too, and nothing else.
    const std::size_t lines = static_cast<std::size_t>(std::count(manifest.begin(), manifest.end(), '\n'));
    EXPECT_EQ(lines, name == "exact.bin" ? 4u : 3u);
    // --strict makes badly formed lines count as failure. Without it sha256sum would only warn
    // about them and could still exit with 0.
    EXPECT_EQ(Shell("cd " + ShellQuote(pieces) + " && sha256sum --quiet --strict -c " + ShellQuote(name + ".sha256")), 0);
    EXPECT_EQ(Cli({"verify", pieces + "/" + name + ".001"}).status, 0);
  }
}

// On each file system at hand (the temporary folder's, and the tmpfs), with
// pieces larger than a copy buffer, both on block boundaries and off them:
// the pieces are GNU split's of the same file, and sha256sum accepts the
// checksums, which were taken from the source beside the copy.
TEST(Peers, LargerPiecesAreGnuSplitsAndTheirChecksumsHoldOnEveryFileSystemAtHand) {
  std::vector<fs::path> parents{fs::temp_directory_path()};
  struct stat shm {}, tmp {};
  // /dev/shm is added only if it is writable and on another device than the temporary folder. With
  // equal device numbers the second round would repeat the first.
  if (::stat("/dev/shm", &shm) == 0 && ::stat(parents[0].c_str(), &tmp) == 0 && shm.st_dev != tmp.st_dev &&
      ::access("/dev/shm", W_OK) == 0)
    parents.push_back("/dev/shm");
  const struct {
    const char* arg;
    // The same size as a number, for GNU split and for the source's length. 1 << 20 is a multiple
    // of 4096, so its pieces start on block boundaries, and 300001 puts them off.
    std::uint64_t bytes;
  } sizes[] = {{"1MB", 1 << 20}, {"300001", 300001}};
  for (const auto& parent : parents) {
    for (const auto& size : sizes) {
      SCOPED_TRACE(::testing::Message() << parent << " " << size.arg);
      TempDir dir(parent);
      // Five full pieces and a rest of 12345 bytes: for 300001 that is 1512350 bytes in six
      // pieces, the count the loop below relies on.
      SplitReal(dir, "big.bin", 5 * size.bytes + 12345, size.arg, 21);
      const std::string pieces = PiecesOf(dir, "big.bin");
      // Three-digit numeric suffixes starting at 1 give GNU split's files the same names as the
      // program's pieces, so they can be compared one to one.
      ASSERT_EQ(Shell("cd " + ShellQuote(dir.path().string()) + " && mkdir gnu && split -b " +
                      std::to_string(size.bytes) + " -a 3 --numeric-suffixes=1 big.bin gnu/big.bin."),
                0);
      for (int k = 1; k <= 6; ++k) {
        const std::string piece = "big.bin.00" + std::to_string(k);
        EXPECT_TRUE(ReadFile(pieces + "/" + piece) == ReadFile(dir / ("gnu/" + piece))) << piece;
      }
      EXPECT_EQ(Shell("cd " + ShellQuote(pieces) + " && sha256sum --quiet --strict -c big.bin.sha256"), 0);
    }
  }
}

TEST(Peers, ASetCutByGnuSplitJoinsWithoutChecksumsAndVerifySaysItHasNone) {
  TempDir dir;
  const std::string bytes = PatternBytes(10000, 12);
  WriteFile(dir / "src", bytes);
  // 10000 bytes at 3000 give 001 to 004, the last with 1000 bytes. They lie directly beside the
  // source, with neither a name file nor checksums, so the merge has only the numbered pieces to
  // go by.
  ASSERT_EQ(Shell("cd " + ShellQuote(dir.path().string()) +
                  " && split -b 3000 -d -a 3 --numeric-suffixes=1 src g.bin."),
            0);
  const Result m = Cli({"merge", "--quiet", "-o", dir / "joined", dir / "g.bin.001"});
  EXPECT_EQ(m.status, 0) << m.err;
  EXPECT_TRUE(ReadFile(dir / "joined") == bytes);
  const Result v = Cli({"verify", dir / "g.bin.001"});
  // Having no checksums is neither success nor damage, so verify must answer with 1 and not with 0
  // or 4.
  EXPECT_EQ(v.status, 1);
  EXPECT_TRUE(Contains(v.err, "没有校验文件")) << v.err;
}

TEST(Peers, NoChecksumLeavesTheChecksumsOutAndAnOlderOnesWithThem) {
  TempDir dir;
  SplitReal(dir, "n.bin", 2500, "1KB", 1);
  // The second split has other contents, so the first one's checksums would no longer fit the
  // pieces. The listing must show that they went too.
  SplitReal(dir, "n.bin", 2500, "1KB", 2, {"--no-checksum"});
  EXPECT_EQ(ListFolder(PiecesOf(dir, "n.bin")),
            (std::vector<std::string>{"n.bin.001", "n.bin.002", "n.bin.003", "n.bin.duv"}));
}

// ---------------------------------------------------------------------------
// The output may not be one of the set's own files, --yes or not.

TEST(OutputInSet, EveryFileOfTheSetIsRefusedByNameOrByBeingTheSameFile) {
  TempDir dir;
  // --batch adds the .bat file, so that it can be tried as an output as well.
  SplitReal(dir, "o.bin", 2500, "1KB", 3, {"--batch"});
  const std::string pieces = PiecesOf(dir, "o.bin");
  // The alias has an unrelated name outside the folder but is the same file as piece 002.
  // Comparing paths cannot catch it, only comparing the files' identity can.
  fs::create_hard_link(pieces + "/o.bin.002", dir / "alias");
  const auto before = ListFolder(pieces);
  const std::string sum = ReadFile(pieces + "/o.bin.sha256");
  for (const std::string& out : {pieces + "/o.bin.003", pieces + "/o.bin.duv", pieces + "/o.bin.bat",
                                pieces + "/o.bin.sha256", dir / "alias"}) {
    SCOPED_TRACE(out);
    const Result m = Cli({"merge", "--quiet", "--yes", "-o", out, pieces + "/o.bin.001"});
    EXPECT_EQ(m.status, 1) << m.err;
    EXPECT_TRUE(Contains(m.err, "合并后的文件不能是这组子文件中的一个")) << m.err;
  }
  EXPECT_EQ(ListFolder(pieces), before);
  EXPECT_EQ(ReadFile(pieces + "/o.bin.sha256"), sum);
  // The listing compares names only. A passing verify shows that the pieces' contents came through
  // the refused merges unchanged.
  EXPECT_EQ(Cli({"verify", pieces + "/o.bin.001"}).status, 0);
}

// ---------------------------------------------------------------------------
// Permissions.

TEST(Permissions, PiecesTakeTheSourcesBitsTheJoinedFileThePiecesAndAReplacedFileKeepsItsOwn) {
  struct Case {
    unsigned source;
    // The last case needs the bits set explicitly: a file created with 0644 under umask 077 would
    // end up as 0600.
    const char* umask;
  } cases[] = {{0600, "022"}, {0640, "022"}, {0644, "077"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::oct << c.source << " umask " << c.umask);
    TempDir dir;
    WriteFile(dir / "p.bin", PatternBytes(2500, 3));
    ASSERT_EQ(::chmod((dir / "p.bin").c_str(), c.source), 0);
    // The umask is set in the shell that starts the program, so it holds for that one command and
    // leaves the test process alone.
    const std::string umask = std::string("umask ") + c.umask + " && ";
    ASSERT_EQ(Shell(umask + ShellQuote(FENDRILL_CLI_PATH) + " split --quiet --batch " + ShellQuote(dir / "p.bin") +
                    " 1KB >/dev/null"),
              0);
    const std::string pieces = PiecesOf(dir, "p.bin");
    // The listing holds the name file, the checksums and the batch file too, so they must carry
    // the source's bits just like the pieces.
    for (const std::string& name : ListFolder(pieces)) EXPECT_EQ(ModeOf(pieces + "/" + name), c.source) << name;
    ASSERT_EQ(Shell(umask + ShellQuote(FENDRILL_CLI_PATH) + " merge --quiet -o " + ShellQuote(dir / "new") + " " +
                    ShellQuote(pieces + "/p.bin.001") + " >/dev/null"),
              0);
    EXPECT_EQ(ModeOf(dir / "new"), c.source);
    WriteFile(dir / "old", "x");
    // 0604 matches none of the source modes, so finding it after the merge means the replaced
    // file's own bits were kept.
    ASSERT_EQ(::chmod((dir / "old").c_str(), 0604), 0);
    ASSERT_EQ(Cli({"merge", "--quiet", "--yes", "-o", dir / "old", pieces + "/p.bin.001"}).status, 0);
    EXPECT_EQ(ModeOf(dir / "old"), 0604u);
    EXPECT_TRUE(ReadFile(dir / "old") == ReadFile(dir / "p.bin"));
  }
}

// ---------------------------------------------------------------------------
// Temporaries of a killed merge.

TEST(MergeTemporaries, ThoseOfAKilledMergeGoAndOnesARunningMergeHoldsStay) {
  TempDir dir;
  const std::string bytes = SplitReal(dir, "t.bin", 2500, "1KB", 3);
  const std::string pieces = PiecesOf(dir, "t.bin");
  WriteFile(dir / ".out.bin.0123456789ab.tmp", "left by a killed merge");
  WriteFile(dir / ".out.bin.ba9876543210.tmp", "a running merge's");
  // The lock belongs to this open descriptor, so it must stay open until the merge has returned. A
  // read-only descriptor is enough for flock, even for an exclusive lock.
  const int held = ::open((dir / ".out.bin.ba9876543210.tmp").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  const Result m = Cli({"merge", "--quiet", "-o", dir / "out.bin", pieces + "/t.bin.001"});
  ::close(held);
  EXPECT_EQ(m.status, 0) << m.err;
  EXPECT_TRUE(ReadFile(dir / "out.bin") == bytes);
  // Both temporaries are named after the same output and differ in whether someone holds a lock,
  // so only the unlocked one may vanish.
  EXPECT_EQ(ListFolder(dir.path().string()),
            (std::vector<std::string>{".out.bin.ba9876543210.tmp", "out.bin", "t.bin", "t.bin子文件"}));
}

// ---------------------------------------------------------------------------
// Names from the disk on the terminal and in the record line.

TEST(TerminalNames, ControlCharactersInANameNeitherReachTheTerminalNorForgeARecord) {
  TempDir dir;
  // The name carries an escape sequence that sets a terminal's title, ended by BEL, then a line
  // break, and the UTF-8 bytes of U+202E, which reverses the direction of the text after it.
  const std::string name = "evil\x1b]0;owned\x07\nline2\xe2\x80\xae.bin";
  WriteFile(dir / name, PatternBytes(2500, 3));
  // Run without --quiet, since the printed lines are what this test examines.
  const Result s = Cli({"split", dir / name, "1KB"});
  ASSERT_EQ(s.status, 0) << s.err;
  const Result i = Cli({"info", dir / (name + "子文件") + "/" + name + ".001"});
  const Result m = Cli({"merge", "-o", dir / "joined", dir / (name + "子文件") + "/" + name + ".001"});
  EXPECT_EQ(m.status, 0) << m.err;
  for (const Result* r : {&s, &i, &m}) {
    const std::string all = r->out + r->err;
    EXPECT_EQ(all.find('\x1b'), std::string::npos) << all;
    EXPECT_EQ(all.find('\x07'), std::string::npos) << all;
    EXPECT_EQ(all.find("\xe2\x80\xae"), std::string::npos) << all;
  }
  // One outcome line and one record line: the line break did not make two.
  EXPECT_EQ(std::count(s.out.begin(), s.out.end(), '\n'), 2) << s.out;
  EXPECT_EQ(std::count(m.out.begin(), m.out.end(), '\n'), 2) << m.out;
}

}  // namespace
}  // namespace fendrill::test
