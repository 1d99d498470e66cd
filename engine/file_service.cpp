#include "file_service.h"

#include "paths.h"

#include <cstdio>
#include <random>

namespace fendrill {

std::size_t OpenFile::ReadAt(std::uint64_t, std::span<char>) {
  ThrowFileError(FullPath(), FileFault::NotPermitted);
}

void OpenFile::WriteAt(std::uint64_t, std::span<const char>) {
  ThrowFileError(FullPath(), FileFault::NotPermitted);
}

std::string OpenFile::FileName() const { return BaseName(FullPath()); }

// The one maker of random temporary names: `prefix` and twelve hex digits,
// then ".tmp".
std::string TemporaryName(const std::string& prefix) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  char tail[24];
  std::snprintf(tail, sizeof tail, "%012llx.tmp", static_cast<unsigned long long>(rng() & 0xffffffffffffULL));
  return prefix + tail;
}

// The start of a merge output's hidden temporary names: "." and the output's
// name, cut short enough that the random tail fits a file name, then ".".
std::string OutputTemporaryPrefix(const std::string& outputName) {
  std::string prefix = "." + outputName;
  constexpr std::size_t kLongest = 160;
  if (prefix.size() > kLongest) {
    std::size_t cut = kLongest;
    while (cut > 1 && (static_cast<unsigned char>(prefix[cut]) & 0xC0) == 0x80) --cut;
    prefix.resize(cut);
  }
  return prefix + ".";
}

}  // namespace fendrill
