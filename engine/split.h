// Cutting one open file into a piece set.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "file_service.h"
#include "interfaces.h"

namespace fendrill {

// The piece-size unit list: 0 = KB, 1 = MB, 2 = BYTE; any other index counts
// as bytes.
enum SizeUnit : int { kUnitKB = 0, kUnitMB = 1, kUnitByte = 2 };

// The piece-size field as a number: an empty field, text that is not a
// number and any number above 2 147 483 647 read as 0.
std::uint32_t ReadPieceSizeField(std::string_view text);

// The piece size in bytes, in 64 bits so that 4096 MB is 4 GiB.
std::uint64_t PieceSizeBytes(std::uint32_t sizeValue, int unit);

struct SplitRequest {
  FileService& files;
  // The source, opened for reading when the user chose it. Closed (reset)
  // when the split finishes; left open when it is refused.
  std::unique_ptr<OpenFile>& source;
  // The source's file name without folder, as the user chose it.
  std::string sourceName;
  std::uint32_t sizeValue = 0;
  int unit = kUnitKB;
  bool createBatch = false;
  bool showProgress = true;
  ProgressSink& progress;
  Prompter& prompter;
  OperationLog& log;
};

// What a finished split left behind, for front ends that want more than the
// outcome (the terminal's exit status).
struct SplitSummary {
  bool bytesAddUp = false;
  std::uint64_t pieceCount = 0;
  bool selfMergeWritten = false;
  std::string folder;  // full path of the pieces folder
};

// Raises FileError when a file operation fails; the pieces written by this
// split are removed first, so no partial set stays behind.
OperationOutcome SplitFile(const SplitRequest& request, SplitSummary* summary = nullptr);

}  // namespace fendrill
