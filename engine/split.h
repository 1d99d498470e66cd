// Cutting one open file into a piece set.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "clock.h"
#include "file_service.h"
#include "interfaces.h"
#include "stop.h"
#include "talk_back.h"

namespace fendrill {

// The piece-size unit list: 0 = KB, 1 = MB, 2 = BYTE; any other index counts
// as bytes.
enum SizeUnit : int { kUnitKB = 0, kUnitMB = 1, kUnitByte = 2 };

// The piece-size field as a number: an empty field, text that is not a
// number and any number above 2 147 483 647 read as 0.
std::uint32_t ReadPieceSizeField(std::string_view text);

// The piece size in bytes, in 64 bits so that 4096 MB is 4 GiB.
std::uint64_t PieceSizeBytes(std::uint32_t sizeValue, int unit);

// The largest number the size field takes; anything above reads as 0.
inline constexpr std::uint32_t kLargestSizeValue = 2147483647;

struct SplitRequest {
  FileService& files;
  // The source, opened for reading when the user chose it. The caller keeps
  // it; a finished split has no more use for it.
  OpenFile& source;
  // The source's file name without folder, as the user chose it; for a
  // stream, the name that titles the set.
  std::string sourceName;
  // A stream (a pipe on standard input): read to its end, never rewound, its
  // length unknown until then. The set is titled by sourceName, and the
  // checks that need the source's length are not made.
  bool streamed = false;
  // The folder the pieces folder is made in; empty: beside the source (a
  // stream's: the current directory).
  std::string outputFolder = {};
  // The piece size in bytes.
  std::uint64_t pieceSize = 0;
  bool createBatch = false;
  // The set's checksum file, <title>.sha256.
  bool writeManifest = true;
  // A display that shows nothing is a SilentProgress.
  ProgressSink& progress;
  Reporter& reporter;
  OperationLog& log;
  // When set and requested, the split stops and removes what it wrote.
  const StopSignal* stop = nullptr;
  // Stamps the log's record; the system's clock when null.
  Clock* clock = nullptr;
};

struct SplitOutcome : OperationOutcome {
  std::uint64_t pieceCount = 0;
  bool selfMergeWritten = false;
  std::string folder;  // full path of the pieces folder
};

// Raises FileError when a file operation fails and OperationStopped when the
// stop was requested; the pieces written by this split (and the folder, when
// it made it) are removed first, so no partial set stays behind.
SplitOutcome SplitFile(const SplitRequest& request);

}  // namespace fendrill
