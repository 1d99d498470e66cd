// The narrow interfaces through which an operation shows its progress and
// records what it did; its reports and questions go to a Reporter
// (talk_back.h).
#pragma once

#include <cstdint>
#include <string>

namespace fendrill {

// Where an operation is, as one value: each sink renders what it needs of it
// (a window its bar by piece, a terminal its bytes).
struct Progress {
  std::string text;          // what is being done, in the user's words
  // The piece being written now, in the user's words, from the moment its
  // first byte is due; empty before the first piece.
  std::string writing;
  std::uint64_t piece = 0;   // the piece being written or just finished, from 1
  std::uint64_t pieces = 0;  // how many there will be; 0 while a stream is read
  std::uint64_t done = 0;    // bytes copied so far, never more than total
  std::uint64_t total = 0;   // bytes to copy; kUnknownTotal while a stream is read
};

// The total of an operation whose source is a stream.
inline constexpr std::uint64_t kUnknownTotal = ~std::uint64_t{0};

// A progress display. Update comes at the start, after every chunk copied
// and after every piece finished, on the operation's thread.
class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual void Update(const Progress& now) = 0;
};

// A front end that shows no progress passes this.
class SilentProgress : public ProgressSink {
 public:
  void Show() override {}
  void Hide() override {}
  void Update(const Progress&) override {}
};

// Where finished operations are recorded.
class OperationLog {
 public:
  virtual ~OperationLog() = default;
  virtual void Append(const std::string& timeText, const std::string& description) = 0;
};

// Why an operation was refused before it wrote anything.
enum class Refusal {
  None,
  SizeZero,             // split: a piece size of 0
  PieceLarger,          // split: the piece is larger than the source
  TooManyPieces,        // split: the piece size gives 1000 pieces or more
  EmptyName,            // merge: no output name
  NotHeld,              // merge: the first piece is no longer held
  Mismatch,             // merge: the pieces do not form one set
  ReplacementDeclined,  // merge: the user kept the existing output
  BeingWritten,         // split or merge: a split is writing this set now
  BeingRead,            // split: a merge or a check is reading this set now
  Incomplete,           // merge: a piece is missing or a split did not end
  NotRegular,           // merge: a piece or the name file is not a regular file
  OutputInSet,          // merge: the output would be one of the set's files
  NoManifest,           // verify: the set has no checksum file
  NoRecovery,           // split: these pieces make no recovery set
  RepairDeclined,       // merge: the user did not want the pieces rebuilt
  TooLittleRecovery,    // merge or repair: more is lost than the recovery files rebuild
  RepairFailed,         // merge or repair: the rebuilt pieces did not hold
};

// How an operation ended. A page compares it with Refused / Finished and,
// when refused, reacts on the reason without checking again.
struct OperationOutcome {
  enum Kind { Refused, Finished };
  Kind kind = Refused;
  Refusal refusal = Refusal::None;
  // Finished only: the result is what it should be (split: the pieces add up
  // to the source; merge: the output was put in place).
  bool bytesAddUp = false;

  friend bool operator==(const OperationOutcome& o, Kind k) { return o.kind == k; }
};

}  // namespace fendrill
