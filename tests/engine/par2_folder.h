// PAR2 tests' bridge to real files: the pieces and recovery files of one
// folder behind the recovery code's input and output interfaces.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "par2/io.h"
#include "par2/repair.h"
#include "par2/writer.h"

namespace fendrill::test {

// Files of `dir` by name; a missing one has no length.
class FolderInput : public par2::Par2Input {
 public:
  FolderInput(std::string dir, std::vector<std::string> names);
  ~FolderInput() override;
  std::optional<std::uint64_t> Length(std::size_t file) override;
  std::size_t ReadAt(std::size_t file, std::uint64_t offset, std::span<char> out) override;

 private:
  std::string dir_;
  std::vector<std::string> names_;
  std::vector<int> fds_;
};

// New files in `dir` under hidden names, put in place by Commit.
class FolderOutput : public par2::Par2Output {
 public:
  explicit FolderOutput(std::string dir) : dir_(std::move(dir)) {}
  ~FolderOutput() override;  // removes what was not committed
  std::unique_ptr<par2::Par2Sink> Create(const std::string& name, std::uint64_t length) override;
  void Commit();
  const std::vector<std::string>& Created() const { return names_; }

 private:
  std::string dir_;
  std::vector<std::string> names_;
  bool committed_ = false;
};

// Writes recovery files NAME.par2 ... for the named files of `dir`; returns
// the names written.
std::vector<std::string> WriteRecovery(const std::string& dir, const std::string& base,
                                       const std::vector<std::string>& pieces, par2::RecoveryLayout layout,
                                       par2::WriterOptions options = {});
// Same, with `layout` chosen from the files' lengths: N slices, one per piece.
std::vector<std::string> WriteRecovery(const std::string& dir, const std::string& base,
                                       const std::vector<std::string>& pieces, std::uint32_t count);

// The names in `dir` that end in .par2, sorted.
std::vector<std::string> RecoveryFilesIn(const std::string& dir);

struct RepairRun {
  par2::RecoverySet set;
  par2::Diagnosis diagnosis;
  std::vector<std::string> rebuilt;  // names
  std::string error;                 // the Par2Error's text when refused
};
// Reads the recovery files of `dir`, checks the files they name there and
// rebuilds what is lost; what is rebuilt replaces the damaged file.
RepairRun RepairFolder(const std::string& dir, par2::RepairOptions options = {});

// Exit status of a shell command run quietly.
int RunQuietly(const std::string& command);
bool HavePar2();

}  // namespace fendrill::test
