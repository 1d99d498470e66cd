// The recovery files' side of bench/bench_par2.sh: writes or repairs PAR2
// recovery files for files of one folder with the engine's own code, or
// only reads the files, as the floor the others are measured against.
//   fendrill-par2-bench read FILE...
//   fendrill-par2-bench create (--count N | --percent P) [--budget MiB] [--threads N] NAME FILE...
//   fendrill-par2-bench repair RECOVERYFILE...
// The files of `create` are named by their last path component and must
// share a folder; NAME.par2 ... are written there.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "par2/repair.h"
#include "par2/writer.h"

using namespace fendrill::par2;

namespace {

// A bare name gives ".", and "/a.bin" gives an empty string, which still works because callers add
// "/" before the name they append.
std::string Folder(const std::string& p) {
  auto s = p.rfind('/');
  return s == std::string::npos ? "." : p.substr(0, s);
}
std::string Leaf(const std::string& p) {
  auto s = p.rfind('/');
  return s == std::string::npos ? p : p.substr(s + 1);
}

// Holds one descriptor per path, in the order given, and closes them at the end. A path that can't
// be opened keeps its slot as -1, so the index of each later file still matches the caller's list;
// such a slot has no length and reads as empty.
class Files : public Par2Input {
 public:
  explicit Files(std::vector<std::string> paths) {
    for (auto& p : paths) fds_.push_back(::open(p.c_str(), O_RDONLY | O_CLOEXEC));
  }
  ~Files() override {
    for (int fd : fds_)
      if (fd >= 0) ::close(fd);
  }
  std::optional<std::uint64_t> Length(std::size_t f) override {
    struct stat st;
    if (fds_[f] < 0 || ::fstat(fds_[f], &st)) return std::nullopt;
    return st.st_size;
  }
  // Repeats pread until the span is full, since one call may return less than asked. A result
  // shorter than the span therefore means end of file or an unopened slot. The offset goes with
  // each call, so no file position is shared between reads. A read error ends the process with
  // status 3.
  std::size_t ReadAt(std::size_t f, std::uint64_t off, std::span<char> out) override {
    std::size_t done = 0;
    while (fds_[f] >= 0 && done < out.size()) {
      ssize_t n = ::pread(fds_[f], out.data() + done, out.size() - done, static_cast<off_t>(off + done));
      if (n < 0) {
        std::perror("pread");
        std::exit(3);
      }
      // Zero is end of file; without this the loop would never finish on a span that reaches past
      // it.
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    return done;
  }

 private:
  std::vector<int> fds_;
};

// Owns the descriptor that Out::Create opened and closes it when destroyed. A write that takes
// fewer bytes than given counts as failed and ends the process.
class Sink : public Par2Sink {
 public:
  explicit Sink(int fd) : fd_(fd) {}
  ~Sink() override { ::close(fd_); }
  void WriteAt(std::uint64_t off, std::span<const char> b) override {
    if (::pwrite(fd_, b.data(), b.size(), static_cast<off_t>(off)) != static_cast<ssize_t>(b.size())) {
      std::perror("pwrite");
      std::exit(3);
    }
  }

 private:
  int fd_;
};

class Out : public Par2Output {
 public:
  explicit Out(std::string dir) : dir_(std::move(dir)) {}
  // Written beside the old file, which a repair still reads, and renamed
  // over it by Place.
  std::unique_ptr<Par2Sink> Create(const std::string& name, std::uint64_t) override {
    // Remembered so that Place knows which .part files to rename.
    names_.push_back(name);
    // O_TRUNC drops the contents of a .part file left by an earlier run.
    int fd = ::open((dir_ + "/" + name + ".part").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
      std::perror(name.c_str());
      std::exit(3);
    }
    return std::make_unique<Sink>(fd);
  }

  void Place() {
    for (const auto& n : names_) std::rename((dir_ + "/" + n + ".part").c_str(), (dir_ + "/" + n).c_str());
  }

 private:
  std::string dir_;
  std::vector<std::string> names_;
};

int Usage() {
  std::fprintf(stderr,
               "usage: fendrill-par2-bench read FILE...\n"
               "       fendrill-par2-bench create (--count N | --percent P) [--budget MiB] [--threads N] NAME FILE...\n"
               "       fendrill-par2-bench repair RECOVERYFILE...\n");
  return 2;
}

}  // namespace

// Exit status: 0 when done, 1 for no usable recovery set or a failed repair, 2 for wrong
// arguments, 3 for a failed read, write or create.
int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  std::string mode = argv[1];
  std::vector<std::string> args(argv + 2, argv + argc);
  if (mode == "read") {
    Files in(args);
    std::vector<char> buf(1 << 20);
    // A file of 2.5 MiB takes four calls: 1 MiB, 1 MiB, 0.5 MiB, then 0, which ends the inner
    // loop.
    for (std::size_t f = 0; f < args.size(); ++f)
      for (std::uint64_t at = 0;;) {
        std::size_t n = in.ReadAt(f, at, buf);
        if (!n) break;
        at += n;
      }
    return 0;
  }
  if (mode == "create") {
    std::uint32_t count = 0;
    unsigned percent = 0;
    WriterOptions options;
    std::size_t i = 0;
    // Options are read as pairs up to the first argument without "--". With "--count 8 out a b", i
    // stops at 2, so "out" is the name and the files start at index 3.
    for (; i + 1 < args.size() && args[i].rfind("--", 0) == 0; i += 2) {
      if (args[i] == "--count") count = static_cast<std::uint32_t>(std::stoul(args[i + 1]));
      else if (args[i] == "--percent") percent = static_cast<unsigned>(std::stoul(args[i + 1]));
      else if (args[i] == "--budget") options.memoryBudget = std::stoull(args[i + 1]) << 20;
      else if (args[i] == "--threads") options.threads = static_cast<unsigned>(std::stoul(args[i + 1]));
      else return Usage();
    }
    // A count or percentage of 0 is the same as not giving it; when both are given, the count
    // decides the layout.
    if (args.size() < i + 2 || (!count && !percent)) return Usage();
    std::string name = args[i];
    std::vector<std::string> paths(args.begin() + static_cast<long>(i) + 1, args.end());
    Files in(paths);
    std::vector<ProtectedFile> files;
    // Built in the order of paths, so entry f here and file f of the input are the same file.
    for (std::size_t f = 0; f < paths.size(); ++f) files.push_back({Leaf(paths[f]), in.Length(f).value_or(0)});
    RecoveryLayout layout = count ? OneSlicePerPiece(files, count) : PercentLayout(files, percent);
    Par2Writer writer(name, files, layout, in, options);
    Out out(Folder(paths[0]));
    writer.Finish(out);
    out.Place();
    std::fprintf(stderr, "slice %llu bytes, %llu input slices, %u recovery slices, %zu extra passes\n",
                 static_cast<unsigned long long>(layout.sliceSize), static_cast<unsigned long long>(writer.InputSlices()),
                 layout.recoverySlices, writer.ExtraPasses());
    return 0;
  }
  if (mode == "repair") {
    Files recovery(args);
    RecoverySet set = ReadRecoverySet(recovery, args.size());
    if (!set.usable) {
      std::fprintf(stderr, "no usable recovery set\n");
      return 1;
    }
    std::string dir = Folder(args[0]);
    std::vector<std::string> paths;
    // Files are looked for beside the first recovery file, in the set's own order; a missing one
    // keeps its index.
    for (const auto& f : set.files) paths.push_back(dir + "/" + f.name);
    Files files(paths);
    Diagnosis d = Verify(set, files);
    std::fprintf(stderr, "%zu slices lost, %zu recovery slices\n", d.lostSlices.size(), d.recoverySlices);
    Out out(dir);
    try {
      // When this throws Par2Error, Place is skipped and the old files keep their contents.
      Repair(set, d, files, recovery, out);
      out.Place();
    } catch (const Par2Error& e) {
      std::fprintf(stderr, "%s\n", e.what());
      return 1;
    }
    return 0;
  }
  return Usage();
}
