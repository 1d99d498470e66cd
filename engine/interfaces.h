// The narrow interfaces through which an operation shows its progress and
// records what it did; its reports and questions go to a Reporter
// (talk_back.h).
#pragma once

#include <cstdint>
#include <string>

namespace fendrill {

// A progress display. The window's progress bar keeps the range to 16 bits;
// other sinks may show it whole.
class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual void SetText(const std::string& text) = 0;
  virtual void SetRange(std::uint64_t upper) = 0;
  virtual void SetPos(std::uint64_t pos) = 0;
  // Paint now: the operation does not return to any event loop until it ends.
  virtual void Repaint() = 0;
  // Bytes copied so far of all the operation will copy; after every chunk.
  // The total is kUnknownTotal while a stream is read to its end.
  virtual void SetBytes(std::uint64_t /*done*/, std::uint64_t /*total*/) {}
};

// The total of an operation whose source is a stream.
inline constexpr std::uint64_t kUnknownTotal = ~std::uint64_t{0};

// A front end that shows no progress passes this.
class SilentProgress : public ProgressSink {
 public:
  void Show() override {}
  void Hide() override {}
  void SetText(const std::string&) override {}
  void SetRange(std::uint64_t) override {}
  void SetPos(std::uint64_t) override {}
  void Repaint() override {}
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
  Incomplete,           // merge: a piece is missing or a split did not end
  NotRegular,           // merge: a piece or the name file is not a regular file
  OutputInSet,          // merge: the output would be one of the set's files
  NoManifest,           // verify: the set has no checksum file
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
