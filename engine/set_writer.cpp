#include "set_writer.h"

#include <algorithm>

#include "paths.h"
#include "piece_set.h"

namespace fendrill {

namespace {

bool AllDigits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "<title>.par2" and "<title>.vol<k>+<n>.par2": the recovery files a set may
// carry.
bool IsRecoveryNameOf(const std::string& name, const std::string& title) {
  if (name == title + ".par2") return true;
  const std::string head = title + ".", tail = ".par2";
  if (name.size() < head.size() + tail.size() || name.compare(0, head.size(), head) != 0 ||
      name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
    return false;
  const std::string middle = name.substr(head.size(), name.size() - head.size() - tail.size());
  if (middle.rfind("vol", 0) != 0) return false;
  const auto plus = middle.find('+');
  return plus != std::string::npos && AllDigits(middle.substr(3, plus - 3)) && AllDigits(middle.substr(plus + 1));
}

}  // namespace

std::string StagingFolderName(const std::string& title) { return "." + title + ".parts"; }
std::string OlderSetFolderName(const std::string& title) { return "." + title + ".older"; }
std::string PlacingMarkerName(const std::string& title) { return "." + title + ".placing"; }

bool IsWritersName(const std::string& name, const std::string& title) {
  return name == StagingFolderName(title) || name == OlderSetFolderName(title) || name == PlacingMarkerName(title);
}

bool IsSetFileOf(const std::string& name, const std::string& title) {
  return IsPieceNameOf(name, title) || name == NameFileName(title) || name == SelfMergeFileName(title) ||
         name == ManifestFileName(title) || IsRecoveryNameOf(name, title);
}

std::unique_ptr<SetWriter> SetWriter::Open(FileService& files, const std::string& path, const std::string& title,
                                           std::optional<unsigned> mode, bool* made, Busy* busy) {
  std::unique_ptr<Folder> folder = files.MakeFolder(path, made);
  if (!folder->LockForWriting()) {
    if (busy) *busy = folder->HeldForReading() ? Busy::Reading : Busy::Writing;
    return nullptr;
  }
  auto writer = std::make_unique<SetWriter>(std::move(folder), title, mode);
  // Left by a split that was killed: with the lock held, no one else is
  // writing them. A marker it left stays until this split's set is placed.
  writer->EmptyAndRemove(StagingFolderName(title));
  writer->EmptyAndRemove(OlderSetFolderName(title));
  return writer;
}

SetWriter::SetWriter(std::unique_ptr<Folder> folder, std::string title, std::optional<unsigned> mode)
    : folder_(std::move(folder)), title_(std::move(title)), mode_(mode) {}

SetWriter::~SetWriter() { Discard(); }

std::string SetWriter::Shown(const std::string& name) const { return JoinPath(folder_->ShownPath(), name); }

Folder& SetWriter::Staging() {
  if (!staging_) staging_ = folder_->MakeSubfolder(StagingFolderName(title_));
  return *staging_;
}

std::unique_ptr<OpenFile> SetWriter::Create(const std::string& name) {
  auto file = Staging().CreateNew(name, Shown(name), mode_);
  parts_.push_back(name);
  return file;
}

std::unique_ptr<OpenFile> SetWriter::OpenPart(const std::string& name) {
  Opened part = Staging().OpenRead(name);
  if (!part) throw FileError(Shown(name), part.error().fault(), part.error().nativeCode(), part.error().reason());
  return part;
}

void SetWriter::PlaceAll() {
  Folder& staging = Staging();
  const std::string marker = PlacingMarkerName(title_);
  // A marker an earlier, killed split left says the folder may hold a mix:
  // it stays until this set is whole.
  const bool markerMine = folder_->Look(marker).kind == FolderEntry::Missing;
  if (markerMine) folder_->CreateNew(marker, Shown(marker), mode_);
  // Every file of an older set of the title, whatever its number: one past
  // a gap would otherwise be taken for part of the new set. A folder under
  // such a name is the user's, and stays where it is.
  std::vector<std::string> older;
  for (const auto& name : folder_->Names())
    if (IsSetFileOf(name, title_) && folder_->Look(name).kind != FolderEntry::Folder) older.push_back(name);

  std::unique_ptr<Folder> aside;
  std::vector<std::string> movedAside, placed;
  try {
    if (!older.empty()) {
      aside = folder_->MakeSubfolder(OlderSetFolderName(title_));
      for (const auto& name : older) {
        folder_->MoveTo(name, *aside, name, Shown(name));
        movedAside.push_back(name);
      }
    }
    for (const auto& name : parts_) {
      staging.MoveTo(name, *folder_, name, Shown(name));
      placed.push_back(name);
    }
    // From here the new set is what a merge sees.
    folder_->Remove(marker);
  } catch (...) {
    try {
      PutOlderBack(aside.get(), movedAside, placed);
      if (aside) {
        aside.reset();
        folder_->RemoveSubfolder(OlderSetFolderName(title_));
      }
      if (markerMine) folder_->Remove(marker);
    } catch (const FileError&) {
      // What could not be put back stays behind the marker: merges refuse
      // the folder as interrupted until a split places a whole set.
    }
    // What was placed is gone again; the rest is still a part to discard.
    std::erase_if(parts_,
                  [&](const std::string& n) { return std::find(placed.begin(), placed.end(), n) != placed.end(); });
    throw;
  }
  parts_.clear();
  // Tidying: what fails here the next split removes.
  try {
    aside.reset();
    EmptyAndRemove(OlderSetFolderName(title_));
    staging_.reset();
    folder_->RemoveSubfolder(StagingFolderName(title_));
  } catch (const FileError&) {
    // The set is whole; leftovers in the writer's folders mean nothing to
    // a merge.
  }
}

void SetWriter::PutOlderBack(Folder* older, const std::vector<std::string>& movedAside,
                             const std::vector<std::string>& placed) {
  const auto wasAside = [&](const std::string& n) {
    return std::find(movedAside.begin(), movedAside.end(), n) != movedAside.end();
  };
  // A new file goes by its older namesake replacing it, or by itself.
  for (auto it = placed.rbegin(); it != placed.rend(); ++it)
    if (!wasAside(*it)) folder_->Remove(*it);
  for (const auto& name : movedAside) older->MoveTo(name, *folder_, name, Shown(name));
}

void SetWriter::EmptyAndRemove(const std::string& name) {
  if (folder_->Look(name).kind == FolderEntry::Missing) return;
  {
    std::unique_ptr<Folder> sub = folder_->MakeSubfolder(name);
    for (const auto& entry : sub->Names()) sub->Remove(entry);
  }
  folder_->RemoveSubfolder(name);
}

void SetWriter::Discard() {
  if (!staging_) return;
  for (const auto& name : parts_) {
    try {
      staging_->Remove(name);
    } catch (const FileError&) {
      // Already on the way out of an error; the next split removes it.
    }
  }
  parts_.clear();
  staging_.reset();
  folder_->RemoveSubfolder(StagingFolderName(title_));
}

}  // namespace fendrill
