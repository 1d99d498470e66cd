// A file service for tests that sees every file call the engine makes: it
// passes each to the platform's real service, writes it down, and lets a test
// stand in for the file system at any of them.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "clock.h"
#include "file_service.h"
#include "native_file_service.h"

namespace fendrill::test {

class WatchedFiles : public FileService {
 public:
  Opened OpenReadExclusive(const std::string& path) override;
  Opened OpenReadDenyWrite(const std::string& path) override;
  std::unique_ptr<Folder> OpenFolder(const std::string& path, bool followLast = true) override;
  std::unique_ptr<Folder> MakeFolder(const std::string& path, bool* made) override;
  bool RemoveEmptyFolder(const std::string& path) override;
  PathKind KindOf(const std::string& path) override;
  std::optional<std::uint64_t> CopyFast(OpenFile& from, OpenFile& to, std::uint64_t limit, FastCopy when) override;

  // Every call so far, one line each: the call's name and its path or, in a
  // held folder, its name ("Folder.CreateNew a.001").
  std::vector<std::string> Calls();
  void ClearCalls();

  // Called before every call is passed on; `opensOrMakes` for the calls that
  // open or make a file.
  virtual void Called(const std::string& /*call*/, bool /*opensOrMakes*/) {}
  // Called with every file a held folder made, to hand back in its place;
  // `shownPath` is the name it is known by.
  virtual std::unique_ptr<OpenFile> Created(std::unique_ptr<OpenFile> file, const std::string& /*shownPath*/) {
    return file;
  }

  // For the held folders' calls.
  void Note(const std::string& call, bool opensOrMakes);

 private:
  NativeFileService real_;
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

// The watched file system with a fixed clock, passed as the request's clock.
class FixedClockFiles : public WatchedFiles, public Clock {
 public:
  LocalTime now{2004, 1, 9, 7, 5, 3};
  LocalTime Now() override { return now; }
};

}  // namespace fendrill::test
