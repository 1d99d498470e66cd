// Writing a piece set into its folder so that nothing half-written ever
// looks complete.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "file_service.h"

namespace fendrill {

// The set's folder, held and locked for writing for as long as this lives.
// Every file goes in under its hidden part name first, and all are put on
// their real names only when the set is complete; destroyed before that, it
// removes every part it made.
class SetWriter {
 public:
  // Makes the folder `path` when it is missing (`*made` says so) and holds
  // it locked; nothing when a split or a merge holds it now. Hidden parts of
  // `title` that an earlier, killed split left are removed. New files get
  // the permission bits `mode`, or the system's for a new file.
  static std::unique_ptr<SetWriter> Open(FileService& files, const std::string& path, const std::string& title,
                                         std::optional<unsigned> mode, bool* made);
  SetWriter(std::unique_ptr<Folder> folder, std::optional<unsigned> mode);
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
  // Removes the placed file `name`; a missing one is fine.
  void Remove(const std::string& name);
  // Puts every part on its real name, in the order made; the last made goes
  // last. A link of that name is replaced, never followed.
  void PlaceAll();
  // Removes every part not yet placed.
  void Discard();

 private:
  std::unique_ptr<Folder> folder_;
  std::optional<unsigned> mode_;
  std::vector<std::string> parts_;
};

}  // namespace fendrill
