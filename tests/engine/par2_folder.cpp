#include "par2_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace fendrill::test {

namespace fs = std::filesystem;

FolderInput::FolderInput(std::string dir, std::vector<std::string> names)
    : dir_(std::move(dir)), names_(std::move(names)) {
  for (const auto& n : names_) fds_.push_back(::open((dir_ + "/" + n).c_str(), O_RDONLY | O_CLOEXEC));
}

FolderInput::~FolderInput() {
  for (int fd : fds_)
    if (fd >= 0) ::close(fd);
}

std::optional<std::uint64_t> FolderInput::Length(std::size_t file) {
  struct stat st;
  if (fds_.at(file) < 0 || ::fstat(fds_[file], &st) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

std::size_t FolderInput::ReadAt(std::size_t file, std::uint64_t offset, std::span<char> out) {
  if (fds_.at(file) < 0) return 0;
  std::size_t done = 0;
  while (done < out.size()) {
    ssize_t n = ::pread(fds_[file], out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (n < 0) throw std::runtime_error("read failed: " + names_[file]);
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

namespace {
class FdSink : public par2::Par2Sink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  ~FdSink() override { ::close(fd_); }
  void WriteAt(std::uint64_t offset, std::span<const char> bytes) override {
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
      if (n <= 0) throw std::runtime_error("write failed");
      done += static_cast<std::size_t>(n);
    }
  }

 private:
  int fd_;
};
std::string Hidden(const std::string& name) { return "." + name + ".part"; }
}  // namespace

FolderOutput::~FolderOutput() {
  if (committed_) return;
  for (const auto& n : names_) ::unlink((dir_ + "/" + Hidden(n)).c_str());
}

std::unique_ptr<par2::Par2Sink> FolderOutput::Create(const std::string& name, std::uint64_t length) {
  if (name.find('/') != std::string::npos) throw std::runtime_error("a name with a slash: " + name);
  int fd = ::open((dir_ + "/" + Hidden(name)).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + name);
  if (::ftruncate(fd, static_cast<off_t>(length)) != 0) throw std::runtime_error("cannot size " + name);
  names_.push_back(name);
  return std::make_unique<FdSink>(fd);
}

void FolderOutput::Commit() {
  for (const auto& n : names_) fs::rename(dir_ + "/" + Hidden(n), dir_ + "/" + n);
  committed_ = true;
}

std::vector<std::string> WriteRecovery(const std::string& dir, const std::string& base,
                                       const std::vector<std::string>& pieces, par2::RecoveryLayout layout,
                                       par2::WriterOptions options) {
  std::vector<par2::ProtectedFile> files;
  for (const auto& p : pieces) files.push_back({p, fs::file_size(dir + "/" + p)});
  FolderInput input(dir, pieces);
  par2::Par2Writer writer(base, files, layout, input, options);
  FolderOutput output(dir);
  writer.Finish(output);
  output.Commit();
  std::vector<std::string> names;
  for (const auto& o : writer.Outputs()) names.push_back(o.name);
  return names;
}

std::vector<std::string> WriteRecovery(const std::string& dir, const std::string& base,
                                       const std::vector<std::string>& pieces, std::uint32_t count) {
  std::vector<par2::ProtectedFile> files;
  for (const auto& p : pieces) files.push_back({p, fs::file_size(dir + "/" + p)});
  return WriteRecovery(dir, base, pieces, par2::OneSlicePerPiece(files, count));
}

std::vector<std::string> RecoveryFilesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string n = e.path().filename().string();
    if (n.size() > 5 && n.compare(n.size() - 5, 5, ".par2") == 0 && n[0] != '.') names.push_back(n);
  }
  std::sort(names.begin(), names.end());
  return names;
}

RepairRun RepairFolder(const std::string& dir, par2::RepairOptions options) {
  RepairRun run;
  std::vector<std::string> recoveryNames = RecoveryFilesIn(dir);
  FolderInput recovery(dir, recoveryNames);
  run.set = par2::ReadRecoverySet(recovery, recoveryNames.size());
  if (!run.set.usable) {
    run.error = "no usable set";
    return run;
  }
  std::vector<std::string> names;
  for (const auto& f : run.set.files) names.push_back(f.name);
  std::vector<std::uint64_t> before;
  {
    FolderInput files(dir, names);
    run.diagnosis = par2::Verify(run.set, files, options);
    FolderOutput output(dir);
    try {
      for (std::size_t i : par2::Repair(run.set, run.diagnosis, files, recovery, output, options))
        run.rebuilt.push_back(names[i]);
    } catch (const par2::Par2Error& e) {
      run.error = e.what();
      return run;
    }
    for (const auto& n : run.rebuilt) fs::remove(dir + "/" + n);
    output.Commit();
  }
  return run;
}

int RunQuietly(const std::string& command) {
  int status = std::system((command + " >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HavePar2() { return RunQuietly("command -v par2") == 0; }

}  // namespace fendrill::test
