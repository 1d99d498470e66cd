// Writing a piece set into its folder so that a merge sees either one whole
// set, exactly as one split wrote it, or refuses it; whatever kills, stops or
// fails the split, and at whichever call.
//
// The set's folder is held and locked for writing for the whole split (a
// merge holds it for reading: neither starts while the other runs). For a
// title T, three hidden names in it belong to the writer:
//   .T.parts    a folder the new set is written into, each file under its
//               own final name, so that no temporary name is longer than
//               the name it becomes;
//   .T.older    a folder the older set's files are moved into while the new
//               set is placed, so that a failed move can put them back;
//   .T.placing  a marker, made before the first move and removed after the
//               last one of the new set. While it is there the folder may
//               hold a mix of two sets: a merge refuses it (being written
//               while a split holds the folder, interrupted otherwise).
// Placing runs: marker; every file of T's set in the folder (every piece
// number, not up to the first gap, and the small files) into .T.older; every
// new file out of .T.parts; marker removed (from here the new set is what a
// merge sees); the two folders emptied and removed. A failed move puts every
// older file back and removes the marker; a kill leaves the marker. The next
// split of T removes what the folders hold (it holds the lock, so no one else
// is writing), but leaves a marker it finds until its own set is placed.
//
// Only renames within one folder tree, file creation and removal are used,
// so the same steps hold on Windows (MoveFileExW within the volume, the lock
// a handle held without sharing).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "file_service.h"

namespace fendrill {

// The writer's own hidden names for a title, in the set's folder.
std::string StagingFolderName(const std::string& title);
std::string OlderSetFolderName(const std::string& title);
std::string PlacingMarkerName(const std::string& title);
// Whether `name` is one of the three: a merge may not write its output there.
bool IsWritersName(const std::string& name, const std::string& title);
// Whether `name` is one of the files a set of `title` consists of: a piece
// of any number, the name file, the self-merge file, the checksum file or a
// recovery file.
bool IsSetFileOf(const std::string& name, const std::string& title);

class SetWriter {
 public:
  // Who holds the folder when the writer cannot have it.
  enum class Busy { Writing, Reading };

  // Makes the folder `path` when it is missing (`*made` says so) and holds
  // it locked; nothing when a split or a merge holds it now (`*busy` says
  // which). What an earlier, killed split of `title` left in the writer's
  // folders is removed. New files get the permission bits `mode`, or the
  // system's for a new file.
  static std::unique_ptr<SetWriter> Open(FileService& files, const std::string& path, const std::string& title,
                                         std::optional<unsigned> mode, bool* made, Busy* busy);
  SetWriter(std::unique_ptr<Folder> folder, std::string title, std::optional<unsigned> mode);
  ~SetWriter();
  SetWriter(const SetWriter&) = delete;
  SetWriter& operator=(const SetWriter&) = delete;

  Folder& folder() { return *folder_; }
  // The full path `name` will have, for messages.
  std::string Shown(const std::string& name) const;

  // A new file to be called `name` once the set is complete.
  std::unique_ptr<OpenFile> Create(const std::string& name);
  // The part `name` opened again for reading, for its hash.
  std::unique_ptr<OpenFile> OpenPart(const std::string& name);
  // Puts the new set in place of whatever set of the title the folder held,
  // as described above. On a failure the older set is back as it was, and
  // the error is raised.
  void PlaceAll();
  // Removes every part not yet placed.
  void Discard();

 private:
  Folder& Staging();
  void EmptyAndRemove(const std::string& name);
  // Undoes a placing that failed: the new files placed go, the older ones
  // moved aside into `older` come back.
  void PutOlderBack(Folder* older, const std::vector<std::string>& movedAside, const std::vector<std::string>& placed);

  std::unique_ptr<Folder> folder_;
  std::string title_;
  std::optional<unsigned> mode_;
  std::unique_ptr<Folder> staging_;
  std::vector<std::string> parts_;
};

}  // namespace fendrill
