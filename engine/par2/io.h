// How recovery data reaches the disk and back: the PAR2 code sees only these
// interfaces, so the file service of each platform can stand behind them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

namespace fendrill::par2 {

// Random access to a numbered list of files (the pieces, or the recovery
// files). Errors of the disk are raised by the implementation itself.
class Par2Input {
 public:
  virtual ~Par2Input() = default;
  // The file's length now, or nothing when it is not there.
  virtual std::optional<std::uint64_t> Length(std::size_t file) = 0;
  // Fills `out` from `offset`; returns how many bytes there were (fewer at
  // the end of the file, 0 for a missing one). Both calls come from several
  // threads at once, for different files or the same one.
  virtual std::size_t ReadAt(std::size_t file, std::uint64_t offset, std::span<char> out) = 0;
};

// One file being written. Writes may come in any order; together they cover
// the file from 0 to its end exactly once.
class Par2Sink {
 public:
  virtual ~Par2Sink() = default;
  virtual void WriteAt(std::uint64_t offset, std::span<const char> bytes) = 0;
};

// Where new files go. The caller decides the real (hidden) names and puts the
// files in place, or removes them, after the call that wrote them returns.
class Par2Output {
 public:
  virtual ~Par2Output() = default;
  // `length` is the file's final length.
  virtual std::unique_ptr<Par2Sink> Create(const std::string& name, std::uint64_t length) = 0;
};

// Input that does not hold what it said it did, or a request that makes no
// recovery set (too many slices, no files).
class Par2Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace fendrill::par2
