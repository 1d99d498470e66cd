// Writing standard PAR2 recovery files for a list of files (the pieces).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "accumulator.h"
#include "aligned_buffer.h"
#include "checksums.h"
#include "io.h"
#include "stop.h"

namespace fendrill::par2 {

struct ProtectedFile {
  std::string name;  // as stored in the set: a bare file name, UTF-8
  std::uint64_t length = 0;
};

struct RecoveryLayout {
  std::uint64_t sliceSize = 0;  // a multiple of 4
  std::uint32_t recoverySlices = 0;
};

// One slice per piece: the longest piece rounded up to a multiple of 4, so
// `count` recovery slices rebuild any `count` missing or damaged pieces.
RecoveryLayout OneSlicePerPiece(const std::vector<ProtectedFile>& files, std::uint32_t count);
// About `percent` % of the data as recovery, in slices small enough that
// scattered damage in many pieces costs little of it.
RecoveryLayout PercentLayout(const std::vector<ProtectedFile>& files, unsigned percent);

struct WriterOptions {
  // Most bytes of recovery data held at once; beyond it the recovery slices
  // are computed a column range at a time, one read of the inputs each.
  std::uint64_t memoryBudget = std::uint64_t{256} << 20;
  // Files hashed at once when the writer reads them itself (0: one per core,
  // at most 8).
  unsigned threads = 0;
  std::string creator = "Fendrill";
  const StopSignal* stop = nullptr;
};

// The files written: NAME.par2 (the set's description, no recovery data) and
// the volumes NAME.vol<first>+<count>.par2, each holding the description too.
struct OutputFile {
  std::string name;
  std::uint32_t firstExponent = 0;
  std::uint32_t recoverySlices = 0;  // 0 for NAME.par2
};

class Par2Writer {
 public:
  // Reads the first 16 KiB of every file through `input` (the set's file IDs
  // and order depend on them). `input` must stay valid until Finish returns.
  // Empty files are left out of the set, as other PAR2 tools leave them:
  // there is nothing of them to rebuild but their name.
  Par2Writer(std::string baseName, std::vector<ProtectedFile> files, RecoveryLayout layout, Par2Input& input,
             WriterOptions options = {});
  ~Par2Writer();
  Par2Writer(const Par2Writer&) = delete;
  Par2Writer& operator=(const Par2Writer&) = delete;

  const std::vector<OutputFile>& Outputs() const { return outputs_; }
  // Reads of the inputs Finish makes beyond a feed (0 when all fits in memory).
  std::size_t ExtraPasses() const { return passes_ - 1; }
  std::uint64_t SliceSize() const { return sliceSize_; }
  std::uint64_t InputSlices() const { return totalSlices_; }

  // The bytes of file `file`, in order from its start: the checksum pass of a
  // split can pass what it reads. Different files may be fed from different
  // threads at once; one file from one thread at a time.
  void Feed(std::size_t file, std::span<const char> bytes);
  // Reads every file that was not fed (a file is fed whole or not at all),
  // makes the remaining column passes and writes every output file.
  void Finish(Par2Output& output);

 private:
  struct FileState;
  void StartSlice(FileState& f);
  void Flush(FileState& f, bool sliceEnd);
  void EndFile(FileState& f);
  void Accumulate(const std::vector<std::uint16_t>& coef, const char* src, std::uint64_t col, std::size_t len);
  void ReadFiles(const std::vector<std::size_t>& which, std::size_t pass);
  void ColumnsOfFile(std::size_t file, AlignedBuffer& buffer);
  std::string CriticalPackets() const;

  std::string base_;
  std::vector<ProtectedFile> files_;
  Par2Input& input_;
  WriterOptions options_;
  std::uint64_t sliceSize_;
  std::uint32_t recoveryCount_;
  std::uint64_t totalSlices_ = 0;
  std::vector<std::size_t> order_;  // files in the main packet's order
  std::size_t recoverable_ = 0;     // the first ones of order_, those not empty
  std::vector<std::unique_ptr<FileState>> state_;
  std::vector<OutputFile> outputs_;
  std::string mainBody_;
  Md5Digest setId_{};
  // Column width and the current pass's range.
  std::uint64_t width_ = 0, colBegin_ = 0, colEnd_ = 0;
  std::size_t passes_ = 1;
  std::vector<AlignedBuffer> recovery_;
  std::unique_ptr<Accumulator> accumulator_;
};

}  // namespace fendrill::par2
