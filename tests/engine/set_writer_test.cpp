/*
 * Runs SetWriter on a real temporary folder and checks that putting a new piece set in place of an
 * older one either happens whole or is undone. A test plants an older set, calls WriteAndPlace
 * through a FailingMoves object, and compares the folder's contents with what was planted. Placing
 * moves the older files aside and then the new ones out, under a marker file. The marker has to be
 * there before the first move and may go only after the last, since a scan that finds it reports
 * an interrupted set.
 */
#include "set_writer.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "discovery.h"
#include "piece_set.h"
#include "test_support.h"
#include "watched_files.h"

namespace fendrill {
namespace {

using test::PathOf;
using test::ListFolder;
using test::PatternBytes;
using test::ReadFile;
using test::WriteFile;
namespace fs = std::filesystem;

constexpr const char* kTitle = "w.bin";

// The watched file system, failing the folder moves from the `failFrom`-th
// on (through the `failTo`-th; 0: for ever), as a disk that filled up would.
class FailingMoves : public test::WatchedFiles {
 public:
  // With failFrom and failTo both k, one move fails and the moves that undo the others succeed.
  // With failTo left at 0 the undoing fails as well. Both at 0 disturbs nothing.
  int failFrom = 0, failTo = 0;
  int moves = 0;
  void Called(const std::string& call, bool) override {
    if (call.rfind("Folder.MoveTo ", 0) != 0) return;
    // Counts before deciding, so failed moves and the moves of a rollback are numbered too.
    ++moves;
    if (failFrom > 0 && moves >= failFrom && (failTo == 0 || moves <= failTo))
      throw FileError(call, FileFault::NoSpace);
  }
};

class SetWriterTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  std::string folder = dir / "w.bin子文件";

  // An older set as a split leaves it, with a stray piece past a gap and a
  // recovery file beside it; returns every file's bytes by name.
  std::map<std::string, std::string> PlantOlderSet() {
    fs::create_directory(PathOf(folder));
    std::map<std::string, std::string> files;
    std::uint32_t seed = 1;
    for (const char* name : {"w.bin.001", "w.bin.002", "w.bin.003", "w.bin.004", "w.bin.009", "w.bin.duv", "w.bin.bat",
                             "w.bin.sha256", "w.bin.par2", "w.bin.vol0+2.par2"}) {
      // Each file differs in length and content, from 101 bytes for the first to 110 for the
      // tenth, so files swapped by a bad rollback would show.
      const std::string bytes = PatternBytes(100 + seed, seed);
      ++seed;
      WriteFile(folder + "/" + name, bytes);
      files[name] = Summary(bytes);
    }
    // Not the set's: stays whatever happens.
    WriteFile(folder + "/w.bin", "the user's merged file");
    files["w.bin"] = Summary("the user's merged file");
    return files;
  }

  // Each name with its length and a digest of its bytes: short enough to
  // read in a failure, and any changed byte shows.
  std::map<std::string, std::string> Contents() {
    std::map<std::string, std::string> files;
    for (const auto& name : ListFolder(folder)) {
      const std::string path = folder + "/" + name;
      // The link test comes first because the other one follows links: a link to a folder would
      // otherwise be listed as a folder.
      files[name] = fs::is_symlink(PathOf(path))        ? "(a link)"
                    : fs::is_regular_file(PathOf(path)) ? Summary(ReadFile(path))
                                                : "(a folder)";
    }
    return files;
  }
  // std::hash is only sure to be consistent within one run of the program, which is enough because
  // both sides of each comparison are made in the same test.
  static std::string Summary(const std::string& bytes) {
    return std::to_string(bytes.size()) + " bytes, " + std::to_string(std::hash<std::string>{}(bytes));
  }

  // A new set of two pieces and a name file, written and placed.
  void WriteAndPlace(FileService& files) {
    bool made = false;
    SetWriter::Busy busy{};
    auto writer = SetWriter::Open(files, folder, kTitle, 0644u, &made, &busy);
    ASSERT_NE(writer, nullptr);
    writer->Create("w.bin.001")->Write(std::string(64, 'a'));
    writer->Create("w.bin.002")->Write(std::string(10, 'b'));
    writer->Create("w.bin.duv")->Write(std::string("w.bin"));
    writer->PlaceAll();
  }

  // Scans the folder as a later reader would and gives the problem found, or nothing for a set in
  // order. Piece 001 must exist, because fs::file_size throws for a missing file; a caller that
  // cannot be sure checks first.
  std::optional<Said> Problem() {
    FailingMoves files;
    auto held = files.OpenFolder(folder);
    const SetScan scan = ScanPieceSet(*held, kTitle, "w.bin.001", fs::file_size(PathOf(folder + "/w.bin.001")));
    if (!scan.problem) return std::nullopt;
    return scan.problem->what;
  }
};

std::ptrdiff_t IndexOf(const std::vector<std::string>& calls, const std::string& call) {
  const auto it = std::find(calls.begin(), calls.end(), call);
  return it == calls.end() ? -1 : it - calls.begin();
}

TEST_F(SetWriterTest, TheOlderSetGoesAsideBehindAMarkerThatGoesOnlyOnceTheNewSetIsOut) {
  const auto older = PlantOlderSet();
  FailingMoves files;
  WriteAndPlace(files);
  const std::vector<std::string> calls = files.Calls();

  const auto marker = IndexOf(calls, "Folder.CreateNew .w.bin.placing");
  const auto unmarked = IndexOf(calls, "Folder.Remove .w.bin.placing");
  ASSERT_GE(marker, 0);
  ASSERT_GT(unmarked, marker);
  std::vector<std::string> aside, out;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].rfind("Folder.MoveTo ", 0) != 0) continue;
    EXPECT_GT(static_cast<std::ptrdiff_t>(i), marker) << calls[i] << ": moved before the marker";
    EXPECT_LT(static_cast<std::ptrdiff_t>(i), unmarked) << calls[i] << ": moved after the marker went";
    const std::string name = calls[i].substr(calls[i].rfind(' ') + 1);
    if (calls[i].find(".w.bin.older ") != std::string::npos) {
      EXPECT_TRUE(out.empty()) << calls[i] << ": an older file moved aside after a new one came out";
      aside.push_back(name);
    } else {
      out.push_back(name);
    }
  }
  // The order in which older files go aside is left open, so they are sorted before comparing. The
  // new files are compared unsorted: they must come out in the order they were created.
  std::sort(aside.begin(), aside.end());
  std::vector<std::string> expectedAside;
  for (const auto& [name, bytes] : older)
    if (name != "w.bin") expectedAside.push_back(name);
  EXPECT_EQ(aside, expectedAside) << "every file of the older set, the one past the gap too";
  EXPECT_EQ(out, (std::vector<std::string>{"w.bin.001", "w.bin.002", "w.bin.duv"}));

  EXPECT_EQ(Contents(), (std::map<std::string, std::string>{{"w.bin", Summary("the user's merged file")},
                                                            {"w.bin.001", Summary(std::string(64, 'a'))},
                                                            {"w.bin.002", Summary(std::string(10, 'b'))},
                                                            {"w.bin.duv", Summary("w.bin")}}));
}

TEST_F(SetWriterTest, AMoveThatFailsAtAnyPointPutsTheOlderSetBackExactly) {
  // How many moves a placing makes here: the older set's ten files aside,
  // the new set's three out.
  int total = 0;
  {
    PlantOlderSet();
    FailingMoves files;
    WriteAndPlace(files);
    total = files.moves;
    fs::remove_all(PathOf(folder));
  }
  ASSERT_EQ(total, 13);
  // Moves 1 to 10 take the older files aside, 11 to 13 bring the new ones out. At k = 13 all ten
  // older files are aside and two new files are out, so undoing has to take those away before the
  // old names are free again.
  for (int k = 1; k <= total; ++k) {
    SCOPED_TRACE("move " + std::to_string(k) + " fails");
    const auto older = PlantOlderSet();
    {
      FailingMoves files;
      files.failFrom = files.failTo = k;
      EXPECT_THROW(WriteAndPlace(files), FileError);
    }
    EXPECT_EQ(Contents(), older) << "no marker, no folder of the writer's, every older file as it was";
    // Not a check for no problem at all: the planted set has w.bin.009 beyond a gap, which a scan
    // may object to. Only the sign of an interrupted placing must be absent.
    EXPECT_NE(Problem(), Said::Interrupted);
    fs::remove_all(PathOf(folder));
  }
}

TEST_F(SetWriterTest, WhenTheOlderSetCannotBePutBackTheMarkerStaysUntilAWholeSetIsPlaced) {
  // These stop the placing with one older file aside, with four, with all ten, and with two new
  // files already out.
  for (const int k : {2, 5, 11, 13}) {
    SCOPED_TRACE("moves fail from the " + std::to_string(k) + "th on");
    PlantOlderSet();
    {
      FailingMoves files;
      files.failFrom = k;
      EXPECT_THROW(WriteAndPlace(files), FileError);
    }
    EXPECT_TRUE(fs::exists(PathOf(folder + "/.w.bin.placing")));
    if (fs::exists(PathOf(folder + "/w.bin.001"))) {
      EXPECT_EQ(Problem(), Said::Interrupted);
    }

    // A split stopped before it places anything leaves the marker too.
    {
      FailingMoves files;
      bool made = false;
      SetWriter::Busy busy{};
      auto writer = SetWriter::Open(files, folder, kTitle, 0644u, &made, &busy);
      ASSERT_NE(writer, nullptr);
      // The writer goes out of scope without PlaceAll. The folder still holds the broken mixture
      // from before, so dropping the marker here would let it pass as whole.
      writer->Create("w.bin.001")->Write(std::string(3, 'c'));
    }
    EXPECT_TRUE(fs::exists(PathOf(folder + "/.w.bin.placing")));

    FailingMoves files;
    WriteAndPlace(files);
    EXPECT_FALSE(fs::exists(PathOf(folder + "/.w.bin.placing")));
    EXPECT_EQ(Problem(), std::nullopt);
    const auto names = ListFolder(folder);
    EXPECT_EQ(names, (std::vector<std::string>{"w.bin", "w.bin.001", "w.bin.002", "w.bin.duv"}));
    fs::remove_all(PathOf(folder));
  }
}

TEST_F(SetWriterTest, TheWritersNamesTakenByALinkOrAFileAreNeitherFollowedNorRemoved) {
  test::TempDir elsewhere;
  WriteFile(elsewhere / "kept", "someone else's");
  struct Case {
    const char* name;
    bool link;  // else a regular file
  } cases[] = {{".w.bin.parts", true}, {".w.bin.older", true}, {".w.bin.parts", false}, {".w.bin.older", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.link ? " as a link" : " as a file"));
#if defined(_WIN32)
    if (c.link) {
      RecordProperty("link_cases", "skipped: Wine makes no symbolic links");
      continue;
    }
#endif
    PlantOlderSet();
    const std::string planted = folder + "/" + c.name;
    if (c.link) fs::create_directory_symlink(PathOf(elsewhere.path()), PathOf(planted));
    else WriteFile(planted, "a file of the user's");
    // Taken after planting, so the comparison also demands that the planted link or file itself is
    // still there.
    const auto before = Contents();
    FailingMoves files;
    EXPECT_THROW(WriteAndPlace(files), FileError);
    EXPECT_EQ(Contents(), before);
    EXPECT_EQ(ListFolder(elsewhere.path().string()), std::vector<std::string>{"kept"});
    fs::remove_all(PathOf(folder));
  }
}

TEST_F(SetWriterTest, AFolderHeldForReadingIsToldFromOneHeldForWriting) {
  fs::create_directory(PathOf(folder));
  test::WatchedFiles files;
  bool made = false;
  SetWriter::Busy busy{};
  {
    auto reader = files.OpenFolder(folder);
    ASSERT_FALSE(reader->BeingWritten());  // and now held for reading
    // A null result alone does not say who is in the way; busy carries that. The reader has to
    // leave this block before the writer can open the folder below.
    EXPECT_EQ(SetWriter::Open(files, folder, kTitle, std::nullopt, &made, &busy), nullptr);
    EXPECT_EQ(busy, SetWriter::Busy::Reading);
  }
  auto writer = SetWriter::Open(files, folder, kTitle, std::nullopt, &made, &busy);
  ASSERT_NE(writer, nullptr);
  EXPECT_EQ(SetWriter::Open(files, folder, kTitle, std::nullopt, &made, &busy), nullptr);
  EXPECT_EQ(busy, SetWriter::Busy::Writing);
}

// Numbers have three digits up to 999 and grow from 1000 on, so t.01 and t.0001 are names no split
// gives. The writer's own dotted names form a separate group and do not count as files of the set.
TEST(SetFileNames, TheTitlesFilesAreKnownWhateverTheirNumberAndNothingElseIs) {
  struct Case {
    const char* name;
    bool ofTheSet;
  } cases[] = {
      {"t.001", true},           {"t.999", true},          {"t.1000", true},       {"t.duv", true},
      {"t.bat", true},           {"t.sha256", true},       {"t.par2", true},       {"t.vol0+1.par2", true},
      {"t.vol12+34.par2", true}, {"t.01", false},          {"t.0001", false},      {"t", false},
      {"t.txt", false},          {"t.volx+1.par2", false}, {"t.vol1.par2", false}, {"tt.001", false},
      {".t.parts", false},       {".t.placing", false},    {"u.001", false},       {"t.001.part", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSetFileOf(c.name, "t"), c.ofTheSet) << c.name;
  for (const char* name : {".t.parts", ".t.older", ".t.placing"}) EXPECT_TRUE(IsWritersName(name, "t")) << name;
  for (const char* name : {".t.001.part", ".t.part", "t.placing", ".u.placing"})
    EXPECT_FALSE(IsWritersName(name, "t")) << name;
}

}  // namespace
}  // namespace fendrill
