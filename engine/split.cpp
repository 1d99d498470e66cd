#include "split.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "copy.h"
#include "hash_pool.h"
#include "engine_texts.h"
#include "operation_log.h"
#include "paths.h"
#include "piece_set.h"
#include "progress.h"

namespace fendrill {

namespace {

std::string Text(std::string_view t) { return std::string(t); }

}  // namespace

std::uint32_t ReadPieceSizeField(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (text.empty()) return 0;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return 0;
  }
  return static_cast<std::uint32_t>(value);
}

std::uint64_t PieceSizeBytes(std::uint32_t sizeValue, int unit) {
  switch (unit) {
    case kUnitKB: return std::uint64_t{sizeValue} << 10;
    case kUnitMB: return std::uint64_t{sizeValue} << 20;
    default: return sizeValue;
  }
}

namespace {

// 0666 less the process's umask, read without changing it (umask() would,
// for a moment, for every thread). Private when it cannot be read.
unsigned NewFileMode() {
  std::FILE* status = std::fopen("/proc/self/status", "re");
  if (!status) return 0600;
  unsigned mask = 077;
  char line[256];
  while (std::fgets(line, sizeof line, status)) {
    if (std::sscanf(line, "Umask: %o", &mask) == 1) break;
  }
  std::fclose(status);
  return 0666u & ~mask;
}

// The pieces folder held by descriptor, locked while this split writes into
// it. Every file goes in under its hidden part name first.
class SetWriter {
 public:
  SetWriter(FileService& files, int folderFd, std::string folder, unsigned mode)
      : files_(files), fd_(folderFd), folder_(std::move(folder)), mode_(mode) {}
  ~SetWriter() {
    Discard();
    ::close(fd_);
  }
  SetWriter(const SetWriter&) = delete;
  SetWriter& operator=(const SetWriter&) = delete;

  int fd() const { return fd_; }
  std::string Shown(const std::string& name) const { return JoinPath(folder_, name); }

  // A new file to be called `name` once the set is complete.
  std::unique_ptr<OpenFile> Create(const std::string& name) {
    const std::string hidden = HiddenPartName(name);
    auto file = files_.CreateNewAt(fd_, hidden, Shown(name), mode_);
    parts_.push_back(name);
    return file;
  }
  // The part `name` opened again for reading, for its hash.
  int OpenPart(const std::string& name) {
    const int fd = ::openat(fd_, HiddenPartName(name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) ThrowFileError(Shown(name));
    return fd;
  }
  void Remove(const std::string& name) {
    if (::unlinkat(fd_, name.c_str(), 0) != 0 && errno != ENOENT) ThrowFileError(Shown(name));
  }
  // Puts every part on its real name, in the order made; the last made goes
  // last. A link of that name is replaced, never followed.
  void PlaceAll() {
    while (!parts_.empty()) {
      const std::string name = parts_.front();
      if (::renameat(fd_, HiddenPartName(name).c_str(), fd_, name.c_str()) != 0) ThrowFileError(Shown(name));
      parts_.erase(parts_.begin());
    }
  }
  void Discard() {
    for (const auto& name : parts_) ::unlinkat(fd_, HiddenPartName(name).c_str(), 0);
    parts_.clear();
  }

 private:
  FileService& files_;
  int fd_;
  std::string folder_;
  unsigned mode_;
  std::vector<std::string> parts_;
};

// Names as they are on disk, so that sha256sum -c finds the files; a name
// with a backslash or a line break is escaped as sha256sum does it, its
// line marked by a leading backslash.
std::string ManifestText(const std::string& title, const std::vector<std::string>& digests) {
  std::string text;
  for (std::size_t k = 0; k < digests.size(); ++k) {
    const std::string name = PieceName(title, k + 1);
    std::string escaped;
    for (char c : name) {
      if (c == '\\') escaped += "\\\\";
      else if (c == '\n') escaped += "\\n";
      else if (c == '\r') escaped += "\\r";
      else escaped += c;
    }
    text += (escaped == name ? "" : "\\") + digests[k] + "  " + escaped + "\n";
  }
  return text;
}

}  // namespace

SplitOutcome SplitFile(const SplitRequest& r) {
  SplitOutcome outcome;
  const auto refuse = [&](Refusal why, std::string_view text) {
    r.prompter.Notify(Text(text));
    outcome.refusal = why;
    return outcome;
  };
  OpenFile& source = r.source;
  // A split stopped by an error may have left the source part-read.
  if (!r.streamed) source.Rewind();
  const std::uint64_t total = r.streamed ? kUnknownTotal : source.Length();
  const std::uint64_t pieceSize = PieceSizeBytes(r.sizeValue, r.unit);

  if (pieceSize == 0) return refuse(Refusal::SizeZero, texts::kSplitSizeZero);
  if (!r.streamed) {
    if (pieceSize > total) return refuse(Refusal::PieceLarger, texts::kSplitPieceLarger);
    if (pieceSize < total / 1000) return refuse(Refusal::TooManyPieces, texts::kSplitTooManyPieces);
  }
  CopyBuffer buffer(static_cast<std::size_t>(std::min<std::uint64_t>(pieceSize, kCopyBufferSize)));

  const std::string title = r.streamed ? r.sourceName : source.DisplayTitle();
  const std::string sourcePath = r.streamed ? r.sourceName : source.FullPath();
  r.progress.Show();
  r.progress.SetText(Text(texts::kSplitProgressStart));
  r.progress.SetRange(r.streamed ? 0 : total / pieceSize);
  r.progress.SetPos(1);
  ByteProgress bytes(r.progress, total, r.stop);
  bytes.Start();
  r.progress.Repaint();

  const std::string parent = !r.outputFolder.empty() ? AbsolutePath(r.outputFolder)
                             : r.streamed            ? AbsolutePath(".")
                                                     : FolderOf(source.FullPath());
  const std::string folder = JoinPath(parent, PiecesFolderName(r.streamed ? title : source.FileName()));
  const bool folderExisted = r.files.IsFolder(folder);
  r.files.MakeFolder(folder);
  // A link planted under the folder's name is refused, not followed.
  const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folderFd < 0) {
    const int e = errno;
    if (!folderExisted) r.files.RemoveEmptyFolder(folder);
    ThrowFileError(folder, e == ENOTDIR || e == ELOOP ? ELOOP : e);
  }
  if (::flock(folderFd, LOCK_EX | LOCK_NB) != 0) {
    ::close(folderFd);
    r.progress.Hide();
    return refuse(Refusal::BeingWritten, texts::kSetBeingWritten);
  }
  // Pieces as private as their source; a stream's pieces are new files and
  // take what the umask leaves.
  struct stat sourceStat {};
  const unsigned mode = !r.streamed && source.NativeHandle() >= 0 && ::fstat(source.NativeHandle(), &sourceStat) == 0
                            ? static_cast<unsigned>(sourceStat.st_mode & 0777)
                            : NewFileMode();
  SetWriter set(r.files, folderFd, folder, mode);
  // What an earlier split of this title left when it was killed.
  for (const auto& name : FolderNames(folderFd, folder))
    if (IsHiddenPartOf(name, title)) set.Remove(name);

  std::uint64_t count = 1;
  std::uint64_t lastRead = 0;
  bool success = false;
  bool batchWritten = false;
  try {
    HashPool hashes;
    const ChunkCallback onChunk = [&bytes](std::uint64_t n) { bytes.Add(n); };
    for (;;) {
      ThrowIfStopped(r.stop);
      const std::string name = PieceName(title, count);
      auto piece = set.Create(name);
      lastRead = CopyBytes(source, *piece, pieceSize, buffer, onChunk);
      piece.reset();
      if (r.writeManifest) {
        // Read back through the page cache beside the next piece's copy.
        const int back = set.OpenPart(name);
        try {
          hashes.Submit(back, 0, lastRead, set.Shown(name));
        } catch (...) {
          ::close(back);
          throw;
        }
        ::close(back);
      }
      r.progress.SetText(Text(texts::kSplitProgressPiece) + name);
      r.progress.SetPos(count);
      r.progress.Repaint();
      if (lastRead < pieceSize) break;
      ++count;
    }

    ThrowIfStopped(r.stop);
    set.Create(NameFileName(title))->Write(EncodeStoredName(r.sourceName));

    // A stream's length is what was read of it.
    success = r.streamed || lastRead + (count - 1) * pieceSize == total;

    std::optional<std::string> line;
    if (success && r.createBatch) line = SelfMergeLine(title, count, r.sourceName);
    const bool tooLong = line && line->size() > kLongestCommandLine;
    if (line && !tooLong) {
      set.Create(SelfMergeFileName(title))->Write(*line);
      batchWritten = true;
    }
    if (r.writeManifest) set.Create(ManifestFileName(title))->Write(ManifestText(title, hashes.Wait()));

    // The last moment a stop leaves nothing behind: from here the older set
    // of this title gives way to the new one.
    ThrowIfStopped(r.stop);
    // An earlier split's self-merge file would rejoin the wrong pieces, its
    // checksums would refuse the right ones.
    if (!batchWritten) set.Remove(SelfMergeFileName(title));
    if (!r.writeManifest) set.Remove(ManifestFileName(title));
    set.PlaceAll();
    // Pieces of an earlier, longer split would be taken for part of this
    // set by a later merge; they go only now that the new set is whole.
    const auto folderReader = r.files.OpenFolder(folder);
    for (std::uint64_t k = count + 1; folderReader->Look(PieceName(title, k)).kind != FolderEntry::Missing; ++k)
      set.Remove(PieceName(title, k));

    if (success && r.createBatch && !line) r.prompter.Notify(Text(texts::kSelfMergeUnsafeName));
    if (tooLong) r.prompter.Notify(Text(texts::kSelfMergeTooLong));
  } catch (...) {
    // A file error or a stop: nothing this split wrote may stay.
    set.Discard();
    if (!folderExisted) r.files.RemoveEmptyFolder(folder);
    throw;
  }

  r.prompter.Inform(Text(success ? texts::kSplitSucceeded : texts::kSplitFailed),
                    Text(texts::kAppCaption));
  r.progress.Hide();
  AppendSplitRecord(r.log, r.files, sourcePath, count);

  outcome.kind = OperationOutcome::Finished;
  outcome.bytesAddUp = success;
  outcome.pieceCount = count;
  outcome.selfMergeWritten = batchWritten;
  outcome.folder = folder;
  return outcome;
}

}  // namespace fendrill
