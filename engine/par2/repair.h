// Reading PAR2 recovery files, finding what is lost in the files they
// protect, and rebuilding it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "checksums.h"
#include "io.h"
#include "stop.h"

namespace fendrill::par2 {

struct SliceCheck {
  Md5Digest md5{};
  std::uint32_t crc = 0;
};

struct SetFile {
  Md5Digest id{};
  bool described = false;  // a sound file description packet was found
  std::string name;
  std::uint64_t length = 0;
  Md5Digest md5{}, head{};
  std::vector<SliceCheck> checks;  // empty when no sound checksum packet was found
  std::uint64_t firstSlice = 0, slices = 0;
};

struct RecoverySliceRef {
  std::uint32_t exponent = 0;
  std::size_t file = 0;           // which recovery file holds it
  std::uint64_t dataOffset = 0;  // where its slice bytes start there
};

// What the recovery files say, from the packets that passed their checks.
struct RecoverySet {
  bool found = false;  // a sound main packet
  Md5Digest setId{};
  std::uint64_t sliceSize = 0;
  std::vector<SetFile> files;  // in the main packet's order
  std::vector<RecoverySliceRef> recovery;  // one per exponent
  std::uint64_t totalSlices = 0;
  // Packets passed over: damaged, cut short, of another set, or malformed.
  std::size_t ignoredPackets = 0;
  // Every file is described and the slices are within the format's limit.
  bool usable = false;
};

// Scans recovery files 0 .. count-1 of `recoveryFiles` packet by packet. A
// packet counts only when its own MD5 holds, it belongs to the chosen set
// and its fields agree with each other; nothing it claims decides an
// allocation before that.
RecoverySet ReadRecoverySet(Par2Input& recoveryFiles, std::size_t count, const StopSignal* stop = nullptr);

enum class FileCondition { Intact, Damaged, Missing };

struct FileReport {
  FileCondition condition = FileCondition::Intact;
  std::uint64_t badSlices = 0;
};

struct Diagnosis {
  std::vector<FileReport> files;         // by the set's file order
  std::vector<std::uint32_t> lostSlices;  // input slice numbers, ascending
  std::size_t recoverySlices = 0;         // recovery slices at hand
  bool Whole() const;
  // Enough recovery slices for what is lost (the rebuild itself confirms it).
  bool Repairable() const { return lostSlices.size() <= recoverySlices; }
  std::size_t DamagedFiles() const;
  // How many of the damaged files the recovery slices at hand would rebuild
  // were the others whole (those with fewest lost slices first): the
  // capacity to tell the user beside DamagedFiles when it falls short.
  std::size_t RebuildableFiles() const;
};

struct RepairOptions {
  std::uint64_t memoryBudget = std::uint64_t{256} << 20;
  unsigned threads = 0;
  const StopSignal* stop = nullptr;
};

// Checks each file of the set (`files` numbers them in the set's order)
// slice by slice against the checksums. Files marked in `provenWhole` (by
// the set's order) that the caller has already checked in full, as a merge
// does against the checksum file, are taken as intact when their length is
// right, and not read again.
Diagnosis Verify(const RecoverySet& set, Par2Input& files, const RepairOptions& options = {},
                 const std::vector<bool>* provenWhole = nullptr);

// Rebuilds every file that is not intact, whole, into `output` under its
// name in the set. The names come from the recovery files: bare names, but
// any a file in the folder may have, so the caller's output must refuse
// every name that is not one of the pieces it is repairing. Raises Par2Error, having created nothing, when too few
// recovery slices are there; raises it too when a rebuilt slice fails its
// checksum (the caller then removes what was created).
std::vector<std::size_t> Repair(const RecoverySet& set, const Diagnosis& diagnosis, Par2Input& files,
                                Par2Input& recoveryFiles, Par2Output& output, const RepairOptions& options = {});

}  // namespace fendrill::par2
