/*
 * Puts a recording layer over the real file service. A call to the service or to a folder it
 * handed out first goes through Note, which stores a line of text and then runs the Called hook,
 * and only after that reaches the real object. Folders come back wrapped, so work done inside them
 * lands in the same list as the service's own calls.
 */
#include "watched_files.h"

namespace fendrill::test {

namespace {

// Owns the real folder but only refers to the WatchedFiles, which must therefore outlive every
// folder it hands out. Recorded lines carry the entry's name and not this folder's path, so
// removing a.001 reads "Folder.Remove a.001" in whichever folder it happens.
class WatchedFolder final : public Folder {
 public:
  WatchedFolder(WatchedFiles& owner, std::unique_ptr<Folder> real) : owner_(owner), real_(std::move(real)) {}

  // Not recorded, so MoveTo can ask for it while building its own line without adding another.
  const std::string& ShownPath() const override { return real_->ShownPath(); }
  FolderEntry Look(const std::string& name) override {
    owner_.Note("Folder.Look " + name, false);
    return real_->Look(name);
  }
  FolderEntry LookThrough(const std::string& name) override {
    owner_.Note("Folder.LookThrough " + name, false);
    return real_->LookThrough(name);
  }
  std::vector<std::string> Names() override {
    owner_.Note("Folder.Names", false);
    return real_->Names();
  }
  bool BeingWritten() override {
    owner_.Note("Folder.BeingWritten", false);
    return real_->BeingWritten();
  }
  bool LockForWriting() override {
    owner_.Note("Folder.LockForWriting", false);
    return real_->LockForWriting();
  }
  bool HeldForReading() override {
    owner_.Note("Folder.HeldForReading", false);
    return real_->HeldForReading();
  }
  void MoveTo(const std::string& name, Folder& into, const std::string& toName, const std::string& shownPath) override {
    // Moving a.tmp to a.001 in a folder shown as /out gives "Folder.MoveTo a.tmp /out a.001".
    owner_.Note("Folder.MoveTo " + name + " " + into.ShownPath() + " " + toName, false);
    real_->MoveTo(name, into, toName, shownPath);
  }
  std::unique_ptr<Folder> MakeSubfolder(const std::string& name) override {
    owner_.Note("Folder.MakeSubfolder " + name, true);
    // Wrapped with the same owner, so nested folders are watched at any depth.
    return std::make_unique<WatchedFolder>(owner_, real_->MakeSubfolder(name));
  }
  bool RemoveSubfolder(const std::string& name) override {
    owner_.Note("Folder.RemoveSubfolder " + name, false);
    return real_->RemoveSubfolder(name);
  }
  PlatformHandle Handle() const override { return real_->Handle(); }
  Opened OpenRead(const std::string& name) override {
    owner_.Note("Folder.OpenRead " + name, true);
    return real_->OpenRead(name);
  }
  std::unique_ptr<OpenFile> CreateNew(const std::string& name, const std::string& shownPath,
                                      std::optional<unsigned> mode) override {
    owner_.Note("Folder.CreateNew " + name, true);
    // Created runs only once the real file exists, and takes ownership of it; the caller gets
    // whatever it returns.
    return owner_.Created(real_->CreateNew(name, shownPath, mode), shownPath);
  }
  void Remove(const std::string& name) override {
    owner_.Note("Folder.Remove " + name, false);
    real_->Remove(name);
  }
  std::unique_ptr<PendingOutput> CreateOutput(const std::string& name, const std::string& shownPath,
                                              unsigned mode) override {
    owner_.Note("Folder.CreateOutput " + name, false);
    return real_->CreateOutput(name, shownPath, mode);
  }

 private:
  WatchedFiles& owner_;
  std::unique_ptr<Folder> real_;
};

}  // namespace

void WatchedFiles::Note(const std::string& call, bool opensOrMakes) {
  {
    std::lock_guard lock(mutex_);
    calls_.push_back(call);
  }
  // Runs after the lock is released, because an override may call Calls or ClearCalls, which take
  // the same non-recursive mutex. If it throws, the line stays recorded but the real call is never
  // made.
  Called(call, opensOrMakes);
}

std::vector<std::string> WatchedFiles::Calls() {
  std::lock_guard lock(mutex_);
  // A copy made under the lock, so later calls do not change it.
  return calls_;
}

void WatchedFiles::ClearCalls() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

Opened WatchedFiles::OpenReadExclusive(const std::string& path) {
  Note("OpenReadExclusive " + path, false);
  return real_.OpenReadExclusive(path);
}

Opened WatchedFiles::OpenReadDenyWrite(const std::string& path) {
  Note("OpenReadDenyWrite " + path, true);
  return real_.OpenReadDenyWrite(path);
}

std::unique_ptr<Folder> WatchedFiles::OpenFolder(const std::string& path, bool followLast) {
  Note("OpenFolder " + path, false);
  return std::make_unique<WatchedFolder>(*this, real_.OpenFolder(path, followLast));
}

std::unique_ptr<Folder> WatchedFiles::MakeFolder(const std::string& path, bool* made) {
  Note("MakeFolder " + path, false);
  return std::make_unique<WatchedFolder>(*this, real_.MakeFolder(path, made));
}

bool WatchedFiles::RemoveEmptyFolder(const std::string& path) {
  Note("RemoveEmptyFolder " + path, false);
  return real_.RemoveEmptyFolder(path);
}

PathKind WatchedFiles::KindOf(const std::string& path) {
  Note("KindOf " + path, false);
  return real_.KindOf(path);
}

std::optional<std::uint64_t> WatchedFiles::CopyFast(OpenFile& from, OpenFile& to, std::uint64_t limit,
                                                    FastCopy when) {
  // Neither the files nor the limit are recorded, so these lines are all alike.
  Note("CopyFast", false);
  return real_.CopyFast(from, to, limit, when);
}

}  // namespace fendrill::test
