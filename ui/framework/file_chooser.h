// The open-file chooser, behind an interface so tests can answer it.
#pragma once

#include <optional>
#include <string>

namespace fendrill::ui {

class CLayoutDialog;

class CFileChooser {
 public:
  virtual ~CFileChooser() = default;
  // The full path of the chosen file; nothing when the user cancels. An
  // empty filter shows every file. Choosers of one `key` share the folder
  // they open in: the last one chosen from, kept across runs.
  virtual std::optional<std::string> ChooseOpenFile(CLayoutDialog* owner, const std::string& filter,
                                                    const std::string& key) = 0;
};

// The chooser in use: the platform's, unless a test put its own in place.
CFileChooser& CurrentFileChooser();
// nullptr puts the platform's chooser back.
void SetFileChooser(CFileChooser* chooser);

inline std::optional<std::string> ChooseOpenFile(CLayoutDialog* owner, const std::string& key,
                                                 const std::string& filter = {}) {
  return CurrentFileChooser().ChooseOpenFile(owner, filter, key);
}

}  // namespace fendrill::ui
