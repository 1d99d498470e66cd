// What an operation tells whoever started it, as values: each front end
// words them in its own manner from res/ (a box in the window, a line on the
// terminal), so the engine holds no finished sentence and no box caption.
#pragma once

#include <optional>
#include <string>

#include "file_error.h"

namespace fendrill {

// Everything an operation says. Unless a line says otherwise, `name` is
// unused.
enum class Said {
  // Refusals, before anything is written.
  SizeZero,            // split: a piece size of 0
  PieceLarger,         // split: the piece is larger than the source
  TooManyPieces,       // split: the piece size gives 1000 pieces or more
  EmptyName,           // merge: no output name
  NotHeld,             // merge: the first piece is no longer held; open the set again
  BeingWritten,        // a split is writing this set now
  BeingRead,           // split: a merge or a check is reading this set now
  Interrupted,         // an earlier split of the set did not end
  PieceMissing,        // `name`: the first missing piece
  NotRegular,          // `name`: a piece or small file that is a link, FIFO, device or folder
  LengthMismatch,      // `name`: a piece whose length does not fit the set
  OutputInSet,         // merge: the output would be one of the set's own files
  OutputReserved,      // merge: the output's name is one a split of the set writes under
  ManifestUnreadable,  // the checksum file cannot be read or is not in its form
  NoManifest,          // verify: the set has no checksum file
  // Findings while or after the work ran.
  CannotOpen,          // discovery: `name` (the chosen piece's file name) did not open; `error` says why
  DigestMismatch,      // `name`: the first piece whose bytes differ from its checksum
  ChangedDuring,       // merge: a piece changed while it was copied
  SelfMergeUnsafeName, // split: no self-merge file, the name cannot be quoted
  SelfMergeTooLong,    // split: no self-merge file, its line would be too long
  // How an operation ended.
  SplitSucceeded,
  SplitFailed,
  MergeSucceeded,
  MergeFailed,
  VerifySucceeded,
};

struct Report {
  Said what;
  std::string name = {};
  // The merged bytes went to a stream as they were copied: what is already
  // written there cannot be taken back.
  bool toStream = false;
  // CannotOpen: the path and the system's reason.
  std::optional<FileError> error = {};
};

// A question the user answers yes or no.
struct Question {
  enum Kind { ReplaceOutput };  // `name`: the output as the user typed it
  Kind kind;
  std::string name;
};

// Where an operation's reports and questions go. Called on the operation's
// thread, in the order they happen.
class Reporter {
 public:
  virtual ~Reporter() = default;
  // Something was refused or went wrong.
  virtual void Tell(const Report& report) = 0;
  // How the operation ended (the last report of a finished operation).
  virtual void Conclude(const Report& report) = 0;
  // True when the user said yes.
  virtual bool Ask(const Question& question) = 0;
};

}  // namespace fendrill
