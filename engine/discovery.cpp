#include "discovery.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "paths.h"
#include "piece_set.h"
#include "set_writer.h"

namespace fendrill {

namespace {

// Name files longer than this are not taken for a name.
constexpr std::uint64_t kLongestNameFile = 254;

// What the name file proposes: nothing when there is none or it cannot be
// read; an empty name for an empty file (the user gives one); the piece
// title for a name that cannot be used as it stands.
std::optional<std::string> NameFileProposal(Folder& folder, const std::string& title) {
  Opened nameFile = folder.OpenRead(NameFileName(title));
  if (!nameFile) return std::nullopt;
  std::optional<std::string> proposed;
  try {
    const std::uint64_t length = nameFile->Length();
    if (length <= kLongestNameFile) {
      std::string bytes(static_cast<std::size_t>(length), '\0');
      bytes.resize(nameFile->Read(bytes));
      if (bytes.empty()) return std::string();
      proposed = ProposedNameFromNameFile(bytes);
    }
  } catch (const FileError&) {
    // The name file only proposes a name: one that cannot be read proposes
    // none of its own, and the set is still there to be joined.
  }
  if (!proposed && !title.empty()) proposed = title;
  return proposed;
}

// Pieces 1..count looked at by name, several at once for a long set: each
// look is one call to the system, which for tens of thousands of pieces is
// most of a merge's checking, and the calls do not wait on each other.
std::vector<FolderEntry> LookAtPieces(Folder& folder, const std::string& title, std::uint64_t count) {
  // A thread for every so many looks, and a few at most: a look is short,
  // and a thread costs its start.
  constexpr std::uint64_t kLooksPerThread = 2048;
  constexpr std::uint64_t kBlock = 256;
  constexpr unsigned kMostThreads = 4;
  std::vector<FolderEntry> entries(static_cast<std::size_t>(count));
  std::atomic<std::uint64_t> next{0};
  std::mutex failed;
  std::exception_ptr failure;
  const auto work = [&] {
    try {
      for (;;) {
        const std::uint64_t from = next.fetch_add(kBlock);
        if (from >= count) break;
        for (std::uint64_t i = from; i < std::min(from + kBlock, count); ++i)
          entries[static_cast<std::size_t>(i)] = folder.Look(PieceName(title, i + 1));
      }
    } catch (...) {
      const std::lock_guard lock(failed);
      if (!failure) failure = std::current_exception();
      next = count;
    }
  };
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const auto wanted = static_cast<unsigned>(std::min<std::uint64_t>({kMostThreads, cores, count / kLooksPerThread}));
  std::vector<std::thread> helpers;
  for (unsigned t = 1; t < wanted; ++t) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // no more threads to be had: the ones there do the rest
    }
  }
  work();
  for (std::thread& h : helpers) h.join();
  if (failure) std::rethrow_exception(failure);
  return entries;
}

// One look at each piece, relative to the held folder, and one reading of it.
void Measure(Folder& folder, const std::string& chosenName, std::uint64_t chosenLength, PieceSetInfo& info,
             DiscoverySink& sink) {
  const SetScan scan = ScanPieceSet(folder, info.pieceTitle, chosenName, chosenLength);
  for (const FolderEntry& e : scan.pieces) info.lengths.push_back(e.length);
  info.count = info.lengths.size();
  info.problem = scan.problem;
  info.hasManifest = scan.manifest.kind == FolderEntry::Regular;
  for (const auto& [name, entry] : scan.recovery) info.recoveryFiles.push_back(name);
  sink.ShowCount(info.count);

  for (const std::uint64_t length : info.lengths) info.total += length;
  sink.ShowTotal(info.total);
}

}  // namespace

std::string PieceTitleOf(const std::string& chosenPath) {
  std::string name = BaseName(chosenPath);
  const auto dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

std::optional<std::string> ProposedNameFromNameFile(const std::string& bytes) {
  if (bytes.size() > kLongestNameFile) return std::nullopt;
  // Decode first: a GBK character's second byte may be a backslash.
  std::string name = DecodeStoredName(bytes);
  // An older writer may have stored a Windows path; a marked name is the
  // name alone, and a backslash in it is part of it.
  const auto sep = name.find_last_of(IsMarkedStoredName(bytes) ? "/" : "/\\");
  if (sep != std::string::npos) name.erase(0, sep + 1);
  if (name == "." || name == ".." || !IsUsableName(name)) return std::nullopt;
  return name;
}

SetScan ScanPieceSet(Folder& folder, const std::string& title, const std::string& chosenName,
                     std::uint64_t chosenLength) {
  SetScan scan;
  const auto problem = [&](Refusal why, Said what, std::string name = {}) {
    if (!scan.problem) {
      scan.problem = Report{what, std::move(name)};
      scan.why = why;
    }
  };
  const auto notRegular = [&](const std::string& name) { problem(Refusal::NotRegular, Said::NotRegular, name); };
  const auto missing = [&](const std::string& name) { problem(Refusal::Incomplete, Said::PieceMissing, name); };
  if (folder.BeingWritten()) problem(Refusal::BeingWritten, Said::BeingWritten);

  // A split was placing a new set over an older one and did not end (a
  // running one holds the folder and was named above): the folder may hold
  // pieces of both.
  if (folder.Look(PlacingMarkerName(title)).kind != FolderEntry::Missing)
    problem(Refusal::Incomplete, Said::Interrupted);

  // One reading of the folder: which pieces exist past a gap.
  std::uint64_t highest = 0, pieceNames = 0;
  for (const auto& name : folder.Names()) {
    std::uint64_t n = 0;
    if (IsPieceNameOf(name, title, &n)) {
      highest = std::max(highest, n);
      ++pieceNames;
    } else if (IsRecoveryFileOf(name, title)) {
      const FolderEntry e = folder.Look(name);
      if (e.kind == FolderEntry::Regular) scan.recovery.emplace_back(name, e);
    }
  }
  std::sort(scan.recovery.begin(), scan.recovery.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });

  // The pieces the reading found can run unbroken up to the fewer of their
  // count and the highest number: those are looked at together, the rest
  // (when the folder grew since) one by one.
  const std::vector<FolderEntry> ahead = LookAtPieces(folder, title, std::min(highest, pieceNames));
  // Numbering starts at 1 whatever piece was chosen; the count runs up to
  // the first gap. The chosen piece is measured through its handle.
  const auto look = [&](std::uint64_t k) {
    const std::string name = PieceName(title, k);
    FolderEntry e = k <= ahead.size() ? ahead[static_cast<std::size_t>(k - 1)] : folder.Look(name);
    if (name == chosenName && e.kind == FolderEntry::Regular) e.length = chosenLength;
    return e;
  };
  FolderEntry first = look(1);
  if (first.kind == FolderEntry::Missing) {
    // Piece 1 missing: the chosen piece stands alone in the count.
    FolderEntry chosen = folder.Look(chosenName);
    chosen.length = chosenLength;
    scan.pieces.push_back(chosen);
    if (highest >= 1 || chosenName != PieceName(title, 1)) missing(PieceName(title, 1));
  } else {
    scan.pieces.push_back(first);
    for (;;) {
      FolderEntry e = look(scan.pieces.size() + 1);
      if (e.kind == FolderEntry::Missing) break;
      scan.pieces.push_back(e);
    }
  }
  for (std::size_t i = 0; i < scan.pieces.size(); ++i)
    if (scan.pieces[i].kind != FolderEntry::Regular) notRegular(PieceName(title, i + 1));
  if (highest > scan.pieces.size()) missing(PieceName(title, scan.pieces.size() + 1));

  scan.nameFile = folder.Look(NameFileName(title));
  scan.batch = folder.Look(SelfMergeFileName(title));
  scan.manifest = folder.Look(ManifestFileName(title));
  if (scan.nameFile.kind != FolderEntry::Missing && scan.nameFile.kind != FolderEntry::Regular)
    notRegular(NameFileName(title));
  if (scan.manifest.kind != FolderEntry::Missing && scan.manifest.kind != FolderEntry::Regular)
    notRegular(ManifestFileName(title));

  // One set: every piece but the last as long as the first, the last not
  // longer. A truncated download or pieces of two splits mixed stop here.
  for (std::size_t i = 1; i < scan.pieces.size(); ++i) {
    const bool last = i + 1 == scan.pieces.size();
    const std::uint64_t length = scan.pieces[i].length, firstLength = scan.pieces[0].length;
    if (last ? length > firstLength : length != firstLength) {
      problem(Refusal::Mismatch, Said::LengthMismatch, PieceName(title, i + 1));
    }
  }
  // A split always ends on a shorter or empty piece: with the name file
  // there, a full-length last piece means the rest is missing.
  if (scan.nameFile.kind == FolderEntry::Regular &&
      (scan.pieces.size() == 1 || scan.pieces.back().length == scan.pieces.front().length))
    missing(PieceName(title, scan.pieces.size() + 1));
  return scan;
}

std::optional<PieceSetInfo> DiscoverPieceSet(const DiscoveryRequest& r) {
  const std::string chosen = AbsolutePath(r.chosenPath);
  Opened opened = r.files.OpenReadDenyWrite(chosen);
  if (!opened) {
    r.reporter.Tell({.what = Said::CannotOpen, .name = BaseName(chosen), .error = opened.error()});
    return std::nullopt;
  }
  const std::uint64_t chosenLength = opened->Length();
  r.sink.TakeFirstPiece(std::move(opened));

  PieceSetInfo info;
  info.chosenPath = chosen;
  info.folder = FolderOf(chosen);
  info.pieceTitle = PieceTitleOf(chosen);
  r.sink.ShowPath(chosen);

  const auto folder = r.files.OpenFolder(info.folder);
  if (r.measure) Measure(*folder, BaseName(chosen), chosenLength, info, r.sink);
  else info.measured = false;

  info.proposedName = NameFileProposal(*folder, info.pieceTitle);
  if (info.proposedName) r.sink.ShowProposedName(*info.proposedName);
  return info;
}

}  // namespace fendrill
