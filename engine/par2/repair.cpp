/*
 * Finds the recovery data in PAR2 files, checks the described files against it and rebuilds what
 * is lost. ReadRecoverySet scans for packets, groups them by set ID and picks one set; Verify
 * turns that set and the files into a list of lost slice numbers; Repair takes both, solves for
 * those slices over GF(2^16) and writes new copies. The calls go in that order and share
 * numbering: file i of `files` is set.files[i], and slice numbers run through the files in set
 * order. Repair must see the recovery files under the same indexes as the scan.
 */
#include "repair.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include "accumulator.h"
#include "aligned_buffer.h"
#include "gf16.h"
#include "packets.h"
#include "parallel.h"

namespace fendrill::par2 {

namespace {

// Packets other than recovery slices are read whole; none of a sound set
// comes near this (a checksum packet of 32768 slices is 640 KiB).
constexpr std::uint64_t kLargestPacket = 16 << 20;
// Must be larger than a header: a full window whose last header is cut then has its magic past the
// start, so the scan moves forward.
constexpr std::size_t kScanChunk = 1 << 20;
// Also the span of one accumulator lock. Repair reads in steps of at most this size from the start
// of a pass, so no piece crosses into a second lock's block.
constexpr std::size_t kBlock = 1 << 20;

// A recovery slice is kept as a position in its file, not as data, so memory use does not grow
// with the slice size; Repair reads the bytes when it needs them.
struct Packet {
  std::string type;
  std::string body;          // all but recovery slices
  std::size_t file = 0;      // recovery slices: where the data is
  std::uint64_t dataOffset = 0, dataLength = 0;
  std::uint32_t exponent = 0;
};

// Streams the packet's bytes after its MD5 field through MD5.
bool PacketMd5Holds(Par2Input& in, std::size_t file, std::uint64_t at, std::uint64_t length, const Md5Digest& want,
                    std::vector<char>& buffer) {
  Md5 m;
  // Skips the magic (8 bytes), the length (8) and the MD5 itself (16). The caller has made sure
  // that length is at least a whole header, so pos starts before end.
  std::uint64_t pos = at + 32, end = at + length;
  while (pos < end) {
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), end - pos));
    if (in.ReadAt(file, pos, std::span<char>(buffer.data(), n)) != n) return false;
    m.Update(buffer.data(), n);
    pos += n;
  }
  return m.Final() == want;
}

// Walks one file from magic to magic. A packet that holds is stepped over whole; after one that
// fails, the search resumes a single byte further on, so a sound packet lying inside the claimed
// length of a broken one is still found. A missing file adds nothing.
void ScanFile(Par2Input& in, std::size_t file, std::map<Md5Digest, std::vector<Packet>>& bySet, std::size_t& ignored,
              const StopSignal* stop) {
  std::optional<std::uint64_t> len = in.Length(file);
  if (!len) return;
  const std::uint64_t size = *len;
  std::vector<char> buffer(kScanChunk);
  // Headers that claim long packets which then fail their MD5 could make a
  // scan hash the file over and over: a sound file is hashed once, so the
  // scan of one stops after a few times its length.
  std::uint64_t hashBudget = 4 * size + (std::uint64_t{64} << 20);
  std::uint64_t pos = 0;
  while (pos + kHeaderSize <= size) {
    ThrowIfStopped(stop);
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kScanChunk, size - pos));
    n = in.ReadAt(file, pos, std::span<char>(buffer.data(), n));
    std::string_view window(buffer.data(), n);
    std::size_t hit = window.find(kMagic);
    // Without a magic the next window starts 7 bytes before this one's end, where a split magic
    // could begin; with a cut header it starts at the magic itself.
    if (hit == std::string_view::npos || hit + kHeaderSize > n) {
      if (n < kScanChunk) {
        // The end is in this window: a header starting here is cut short.
        if (hit != std::string_view::npos) ++ignored;
        return;
      }
      // A magic may straddle the window's end, or its header may.
      pos += hit == std::string_view::npos ? n - (kMagic.size() - 1) : hit;
      continue;
    }
    const std::uint64_t at = pos + hit;
    const char* h = buffer.data() + hit;
    // Header layout: magic at 0, packet length at 8, MD5 at 16, set ID at 32, type at 48, body
    // from 64.
    const std::uint64_t length = GetU64(h + 8);
    std::string type(h + 48, 16);
    const Md5Digest md5 = GetDigest(h + 16);
    const Md5Digest setId = GetDigest(h + 32);
    // Compared with size - at rather than by adding at + length, which a huge claimed length could
    // wrap around. The length counts the header too.
    bool fits = length >= kHeaderSize && length % 4 == 0 && length <= size - at;
    bool recovery = type == kTypeRecovery;
    if (!fits || (!recovery && length > kLargestPacket) || (recovery && length < kHeaderSize + 4)) {
      ++ignored;
      pos = at + 1;
      continue;
    }
    // A 10 MiB file may have 104 MiB hashed. Past that the rest of the file is given up, but
    // packets already found stay.
    if (length > hashBudget) {
      ++ignored;
      return;
    }
    hashBudget -= length;
    // This call reads into `buffer`, so `window` and `h` no longer show the header afterwards;
    // type, digests and length were copied out before it.
    if (!PacketMd5Holds(in, file, at, length, md5, buffer)) {
      ++ignored;
      pos = at + 1;
      continue;
    }
    Packet p;
    p.type = type;
    if (recovery) {
      char ex[4];
      in.ReadAt(file, at + kHeaderSize, std::span<char>(ex, 4));
      p.exponent = GetU32(ex);
      p.file = file;
      // The slice data follows the 4-byte exponent, so a recovery packet of length 1068 holds 1000
      // bytes of data.
      p.dataOffset = at + kHeaderSize + 4;
      p.dataLength = length - kHeaderSize - 4;
    } else {
      p.body.resize(static_cast<std::size_t>(length - kHeaderSize));
      if (in.ReadAt(file, at + kHeaderSize, std::span<char>(p.body.data(), p.body.size())) != p.body.size()) {
        ++ignored;
        pos = at + 1;
        continue;
      }
    }
    bySet[setId].push_back(std::move(p));
    pos = at + length;
  }
}

bool SafeName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The explicit length 4 keeps the zero byte and the colon in the set; read as a plain C string
  // it would end after the backslash.
  return name.find_first_of(std::string("/\\\0:", 4)) == std::string::npos;
}

// Builds the set from the packets of one set ID; false when its main packet
// is missing or unsound.
bool BuildSet(const Md5Digest& setId, const std::vector<Packet>& packets, RecoverySet& set) {
  // The packets are gone through once per kind, since each kind needs what the one before set up
  // and they may lie in any order in the files. Where two sound packets describe the same thing,
  // the first is taken.
  const Packet* main = nullptr;
  for (const auto& p : packets) {
    if (p.type != kTypeMain) continue;
    // The set ID is the MD5 of the main packet's body: a main packet of
    // another set, or a forged one, cannot pass.
    if (Md5Of(p.body.data(), p.body.size()) != setId) continue;
    // The body is the slice size (8 bytes), the number of files in the recovery computation (4)
    // and 16 bytes per file ID: 44 bytes make two IDs.
    if (p.body.size() < 12 || (p.body.size() - 12) % 16) continue;
    main = &p;
    break;
  }
  if (!main) return false;
  const std::uint64_t sliceSize = GetU64(main->body.data());
  const std::uint32_t inSet = GetU32(main->body.data() + 8);
  const std::size_t ids = (main->body.size() - 12) / 16;
  // A slice size of 0 would divide by zero in SlicesOf, and a multiple of 4 keeps each slice a
  // whole number of 16-bit words.
  if (sliceSize == 0 || sliceSize % 4 || inSet > ids) return false;
  set = RecoverySet{};
  set.found = true;
  set.setId = setId;
  set.sliceSize = sliceSize;
  std::map<Md5Digest, std::size_t> index;
  // Files outside the recovery computation count only when empty: there is
  // nothing to rebuild of them but their name.
  std::vector<bool> outside;
  for (std::size_t i = 0; i < ids; ++i) {
    SetFile f;
    f.id = GetDigest(main->body.data() + 12 + 16 * i);
    if (!index.emplace(f.id, set.files.size()).second) return false;  // a file twice
    set.files.push_back(std::move(f));
    // The IDs inside the recovery computation come first, so position alone tells the two kinds
    // apart.
    outside.push_back(i >= inSet);
  }
  std::set<std::string> names;
  for (const auto& p : packets) {
    // Body layout: file ID at 0, MD5 of the whole file at 16, MD5 of its head at 32, length at 48,
    // name from 56 to the end, padded with zero bytes.
    if (p.type != kTypeFileDesc || p.body.size() < 56) continue;
    auto it = index.find(GetDigest(p.body.data()));
    if (it == index.end()) continue;
    SetFile& f = set.files[it->second];
    if (f.described) continue;
    std::string name = p.body.substr(56);
    while (!name.empty() && name.back() == '\0') name.pop_back();
    // Two files of one set must not share a name, as Repair creates its output by name.
    if (!SafeName(name) || names.count(name)) continue;
    // The file ID is the MD5 of the head's MD5, the length and the name: a
    // description whose fields were changed cannot claim the file.
    if (FileId(GetDigest(p.body.data() + 32), GetU64(p.body.data() + 48), name) != f.id) continue;
    if (outside[it->second] && GetU64(p.body.data() + 48) != 0) continue;
    f.described = true;
    f.md5 = GetDigest(p.body.data() + 16);
    f.head = GetDigest(p.body.data() + 32);
    f.length = GetU64(p.body.data() + 48);
    f.name = std::move(name);
    names.insert(f.name);
  }
  // Undescribed files outside the recovery computation are left out; they
  // take no slices.
  std::vector<SetFile> kept;
  for (std::size_t i = 0; i < set.files.size(); ++i)
    if (!outside[i] || set.files[i].described) kept.push_back(std::move(set.files[i]));
  set.files = std::move(kept);
  // Leaving files out has shifted the positions, so the lookup is rebuilt before checksum packets
  // use it.
  index.clear();
  for (std::size_t i = 0; i < set.files.size(); ++i) index[set.files[i].id] = i;
  bool allDescribed = true;
  std::uint64_t total = 0;
  bool withinLimit = true;
  for (auto& f : set.files) {
    if (!f.described) {
      allDescribed = false;
      continue;
    }
    f.slices = SlicesOf(f.length, sliceSize);
    f.firstSlice = total;
    // The total is capped one above the limit so that huge lengths cannot wrap it. With 32760
    // slices so far and a file of 10, only 8 are left: the limit is broken and total stays at
    // 32769.
    if (f.slices > kMostInputSlices - std::min<std::uint64_t>(total, kMostInputSlices)) withinLimit = false;
    total = std::min<std::uint64_t>(total + std::min<std::uint64_t>(f.slices, kMostInputSlices + 1),
                                    kMostInputSlices + 1);
  }
  set.totalSlices = total;
  set.usable = allDescribed && withinLimit && total > 0;
  // Still true: the main packet was sound, so the set can be reported as found though Verify and
  // Repair refuse it. Its checksums and recovery slices are not filled in.
  if (!set.usable) return true;
  for (const auto& p : packets) {
    // After the file ID come 20 bytes per slice, MD5 then CRC32: three slices make a body of 76. A
    // file left without such a packet has empty checks, and Verify falls back on its whole MD5.
    if (p.type != kTypeIfsc || p.body.size() < 16 || (p.body.size() - 16) % 20) continue;
    auto it = index.find(GetDigest(p.body.data()));
    if (it == index.end()) continue;
    SetFile& f = set.files[it->second];
    if (!f.checks.empty() || (p.body.size() - 16) / 20 != f.slices) continue;
    for (std::uint64_t k = 0; k < f.slices; ++k) {
      const char* e = p.body.data() + 16 + 20 * k;
      f.checks.push_back({GetDigest(e), GetU32(e + 16)});
    }
  }
  std::set<std::uint32_t> exponents;
  for (const auto& p : packets) {
    // Slices of another length cannot belong to these equations, and Repair reads sliceSize bytes
    // from each without asking again.
    if (p.type != kTypeRecovery || p.dataLength != sliceSize) continue;
    // Exponents that agree modulo 65535 give the same equation.
    if (!exponents.insert(p.exponent % 65535).second) continue;
    set.recovery.push_back({p.exponent, p.file, p.dataOffset});
  }
  return true;
}

// Intact slices of each file, by input slice number.
struct SliceMap {
  std::vector<bool> lost;
};

}  // namespace

RecoverySet ReadRecoverySet(Par2Input& recoveryFiles, std::size_t count, const StopSignal* stop) {
  std::map<Md5Digest, std::vector<Packet>> bySet;
  std::size_t ignored = 0;
  // Each file on its own thread (the recovery slices' MD5s are most of the
  // work), merged in file order so the outcome does not depend on timing.
  std::vector<std::map<Md5Digest, std::vector<Packet>>> found(count);
  std::vector<std::size_t> passedOver(count, 0);
  // Each job writes only its own elements of `found` and `passedOver`, both sized beforehand, so
  // no lock is needed.
  Parallel(count, ThreadsFor(0, count),
           [&](std::size_t i) { ScanFile(recoveryFiles, i, found[i], passedOver[i], stop); });
  for (std::size_t i = 0; i < count; ++i) {
    ignored += passedOver[i];
    for (auto& [id, packets] : found[i])
      for (auto& p : packets) bySet[id].push_back(std::move(p));
  }
  RecoverySet best;
  std::size_t bestScore = 0;
  std::size_t otherPackets = 0;
  for (const auto& [id, packets] : bySet) {
    RecoverySet candidate;
    if (!BuildSet(id, packets, candidate)) {
      otherPackets += packets.size();
      continue;
    }
    std::size_t described = 0;
    for (const auto& f : candidate.files) described += f.described;
    // A sound main packet alone scores 1 and so beats having nothing. Recovery slices are distinct
    // modulo 65535, at most 65535 of them, so one more described file outweighs any number of
    // them. On a tie the set met first, with the lower ID, stays.
    std::size_t score = 1 + (candidate.usable ? 1u << 30 : 0) + described * 65536 + candidate.recovery.size();
    if (score > bestScore) {
      // Must come before `best` is replaced, because it looks up the packets of the set being
      // dropped.
      if (bestScore) otherPackets += bySet[best.setId].size();
      bestScore = score;
      best = std::move(candidate);
    } else {
      otherPackets += packets.size();
    }
  }
  best.ignoredPackets = ignored + otherPackets;
  return best;
}

bool Diagnosis::Whole() const {
  for (const auto& f : files)
    if (f.condition != FileCondition::Intact) return false;
  return true;
}

std::size_t Diagnosis::DamagedFiles() const {
  std::size_t n = 0;
  for (const auto& f : files) n += f.condition != FileCondition::Intact;
  return n;
}

// Serving the files with the fewest bad slices first gives the largest number of files. With 6
// recovery slices and files lacking 2, 3 and 10, the first two fit and 1 is left, so the answer is
// 2. A file of wrong length but without bad slices costs nothing.
std::size_t Diagnosis::RebuildableFiles() const {
  std::vector<std::uint64_t> lost;
  for (const auto& f : files)
    if (f.condition != FileCondition::Intact) lost.push_back(f.badSlices);
  std::sort(lost.begin(), lost.end());
  std::size_t n = 0;
  std::uint64_t left = recoverySlices;
  for (std::uint64_t l : lost) {
    if (l > left) break;
    left -= l;
    ++n;
  }
  return n;
}

// Checks the files in parallel. Each job writes only its own report and its own vector of flags; a
// single vector<bool> for all slices would pack flags of different files into one word, and
// threads would overwrite each other's. A file in `provenWhole` is not read as long as its length
// still agrees.
Diagnosis Verify(const RecoverySet& set, Par2Input& files, const RepairOptions& options,
                 const std::vector<bool>* provenWhole) {
  if (!set.usable) throw Par2Error("the recovery files describe no usable set");
  Diagnosis d;
  d.files.resize(set.files.size());
  d.recoverySlices = set.recovery.size();
  std::vector<std::vector<bool>> lost(set.files.size());
  const std::uint64_t S = set.sliceSize;
  Parallel(set.files.size(), ThreadsFor(options.threads, set.files.size()), [&](std::size_t i) {
    const SetFile& f = set.files[i];
    FileReport& r = d.files[i];
    std::vector<bool>& bad = lost[i];
    bad.assign(static_cast<std::size_t>(f.slices), false);
    std::optional<std::uint64_t> actual = files.Length(i);
    if (!actual) {
      r.condition = FileCondition::Missing;
      bad.assign(bad.size(), true);
      r.badSlices = f.slices;
      return;
    }
    if (provenWhole && i < provenWhole->size() && (*provenWhole)[i] && *actual == f.length) return;
    std::vector<char> buffer(kBlock);
    Md5 whole;
    bool wholeRead = true;
    for (std::uint64_t k = 0; k < f.slices; ++k) {
      ThrowIfStopped(options.stop);
      // The last slice may be short: with S = 1000 and a length of 2500, slice 2 starts at 2000
      // and has 500 bytes in the file.
      std::uint64_t start = k * S, inFile = std::min(S, f.length - start);
      Md5 m;
      std::uint32_t crc = 0;
      // A slice reaching past the file's present end is lost without being read.
      bool shortRead = *actual < start + inFile;
      for (std::uint64_t done = 0; !shortRead && done < inFile;) {
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), inFile - done));
        if (files.ReadAt(i, start + done, std::span<char>(buffer.data(), n)) != n) {
          shortRead = true;
          break;
        }
        if (f.checks.empty())
          whole.Update(buffer.data(), n);
        else {
          m.Update(buffer.data(), n);
          crc = Crc32(crc, buffer.data(), n);
        }
        done += n;
      }
      if (shortRead) {
        bad[k] = true;
        wholeRead = false;
        continue;
      }
      if (!f.checks.empty()) {
        // Slice checksums cover the full slice size, so a short last slice is hashed as if zeros
        // followed it.
        m.UpdateZeros(S - inFile);
        crc = Crc32Zeros(crc, S - inFile);
        bad[k] = m.Final() != f.checks[k].md5 || crc != f.checks[k].crc;
      }
    }
    // One MD5 over the whole file cannot tell which slice is wrong, so a mismatch gives up all of
    // them. An empty file comes here too, but has no slices to mark.
    if (f.checks.empty() && !(wholeRead && whole.Final() == f.md5)) bad.assign(bad.size(), true);
    r.badSlices = static_cast<std::uint64_t>(std::count(bad.begin(), bad.end(), true));
    // A file that is there but empty, though slices were expected, counts as missing. One with
    // good slices and extra bytes at its end has the wrong length and counts as damaged.
    if (r.badSlices == f.slices && f.slices > 0 && (!actual || *actual == 0))
      r.condition = FileCondition::Missing;
    else if (r.badSlices || *actual != f.length)
      r.condition = FileCondition::Damaged;
  });
  // Gathered after all threads are done and in file order, so the list is ascending whatever the
  // timing.
  for (std::size_t i = 0; i < set.files.size(); ++i)
    for (std::uint64_t k = 0; k < set.files[i].slices; ++k)
      if (lost[i][static_cast<std::size_t>(k)])
        d.lostSlices.push_back(static_cast<std::uint32_t>(set.files[i].firstSlice + k));
  return d;
}

namespace {

// Solves for the lost slices: rows are the chosen recovery slices, columns
// the lost input slices. Returns, for each lost slice, its factors over the
// chosen recovery slices, or nothing when these equations do not determine it.
// Rows are eliminated with the field's region code: a thousand lost slices
// take a fraction of a second, not minutes of single multiplications.
std::optional<std::vector<std::vector<std::uint16_t>>> Solve(const std::vector<std::uint32_t>& lost,
                                                             const std::vector<std::uint32_t>& exponents) {
  const Gf16& gf = Gf16::Field();
  const std::size_t m = lost.size(), rows = exponents.size();
  std::vector<AlignedBuffer> a, y;
  // Row r says that the sum of constant^exponent times each lost slice equals what recovery slice
  // r holds once the intact slices are taken out. y starts as the identity and gets every step
  // that a gets, so it records how each solved row is mixed from the chosen slices. With exponent
  // 0 every factor is 1: plain XOR parity.
  for (std::size_t r = 0; r < rows; ++r) {
    a.emplace_back(2 * m);
    y.emplace_back(2 * rows);
    auto* ar = reinterpret_cast<std::uint16_t*>(a[r].data());
    for (std::size_t j = 0; j < m; ++j) ar[j] = gf.Power(SliceConstant(lost[j]), exponents[r]);
    reinterpret_cast<std::uint16_t*>(y[r].data())[r] = 1;
  }
  auto at = [](AlignedBuffer& b, std::size_t i) -> std::uint16_t& { return reinterpret_cast<std::uint16_t*>(b.data())[i]; };
  AlignedBuffer scaledA(2 * m), scaledY(2 * rows);
  std::vector<std::size_t> pivotRow(m);
  std::vector<bool> used(rows, false);
  for (std::size_t j = 0; j < m; ++j) {
    std::size_t p = rows;
    for (std::size_t r = 0; r < rows; ++r)
      if (!used[r] && at(a[r], j)) {
        p = r;
        break;
      }
    // No unused row has anything in this column, so the rows taken so far do not settle this
    // slice; Repair then tries more.
    if (p == rows) return std::nullopt;
    used[p] = true;
    pivotRow[j] = p;
    const std::uint16_t inv = gf.Inverse(at(a[p], j));
    // MultiplyAdd adds to what is there, so the scratch rows must be zero first. After the swap
    // the old pivot row is the scratch of the next column.
    scaledA.Clear();
    scaledY.Clear();
    gf.MultiplyAdd(a[p].data(), scaledA.data(), inv, 2 * m);
    gf.MultiplyAdd(y[p].data(), scaledY.data(), inv, 2 * rows);
    std::swap(a[p], scaledA);
    std::swap(y[p], scaledY);
    // The column is cleared from the rows above as well as below, so no back substitution follows.
    // Adding is XOR in this field, so adding f times the pivot row, whose entry is 1, turns f into
    // 0.
    for (std::size_t r = 0; r < rows; ++r) {
      const std::uint16_t f = r == p ? 0 : at(a[r], j);
      if (!f) continue;
      gf.MultiplyAdd(a[p].data(), a[r].data(), f, 2 * m);
      gf.MultiplyAdd(y[p].data(), y[r].data(), f, 2 * rows);
    }
  }
  std::vector<std::vector<std::uint16_t>> out(m);
  for (std::size_t j = 0; j < m; ++j) {
    // Row pivotRow[j] of a now has a single 1, in column j, so the same row of y holds the factors
    // of lost slice j. Recovery slices that never served as pivot have factor 0.
    const auto* row = reinterpret_cast<const std::uint16_t*>(y[pivotRow[j]].data());
    out[j].assign(row, row + rows);
  }
  return out;
}

}  // namespace

// Writes a full new copy of each file that is not intact and returns their indexes in set.files.
// Lost slices are computed and checked first, then the intact ones are copied in from the old
// file.
std::vector<std::size_t> Repair(const RecoverySet& set, const Diagnosis& diagnosis, Par2Input& files,
                                Par2Input& recoveryFiles, Par2Output& output, const RepairOptions& options) {
  if (!set.usable) throw Par2Error("the recovery files describe no usable set");
  const std::vector<std::uint32_t>& lost = diagnosis.lostSlices;
  const std::size_t m = lost.size();
  if (m > set.recovery.size()) throw Par2Error("too few recovery slices for what is lost");
  const Gf16& gf = Gf16::Field();
  const std::uint64_t S = set.sliceSize;

  // The first m recovery slices nearly always determine the lost ones; when
  // they do not, a few more are taken in.
  std::vector<std::uint32_t> exponents;
  std::vector<const RecoverySliceRef*> rows;
  std::optional<std::vector<std::vector<std::uint16_t>>> factors;
  // With 3 lost slices and 40 recovery slices this tries 3, then 19, then all 40. When nothing is
  // lost, files that are merely of the wrong length need no equations.
  for (std::size_t take : {m, std::min(set.recovery.size(), m + 16), set.recovery.size()}) {
    if (m == 0) break;
    exponents.clear();
    rows.clear();
    for (std::size_t r = 0; r < take; ++r) {
      exponents.push_back(set.recovery[r].exponent);
      rows.push_back(&set.recovery[r]);
    }
    factors = Solve(lost, exponents);
    if (factors) break;
    if (take >= set.recovery.size()) break;
  }
  if (m > 0 && !factors) throw Par2Error("these recovery slices cannot rebuild what is lost");

  // Which file each input slice is in, and whether it is lost.
  std::vector<bool> isLost(static_cast<std::size_t>(set.totalSlices), false);
  for (std::uint32_t s : lost) isLost[s] = true;
  std::vector<std::size_t> rebuild;
  for (std::size_t i = 0; i < set.files.size(); ++i)
    if (diagnosis.files.at(i).condition != FileCondition::Intact) rebuild.push_back(i);
  if (rebuild.empty()) return {};

  std::map<std::size_t, std::unique_ptr<Par2Sink>> sinks;
  // An empty file gets its sink here and no write after that.
  for (std::size_t i : rebuild) sinks[i] = output.Create(set.files[i].name, set.files[i].length);

  const std::size_t rowCount = rows.size();
  if (m > 0) {
    // The budget is shared by one sum per chosen recovery slice and one output per lost slice. 64
    // MiB for 20 and 12 gives 2 MiB each, so slices of 5 MiB take passes of 2, 2 and 1 MiB.
    // Rounding down to 64 keeps whole words together; a tiny budget still gets 64 bytes.
    std::uint64_t perBuffer = options.memoryBudget / (rowCount + m);
    std::uint64_t width = perBuffer >= S ? S
                                         : std::max<std::uint64_t>(AlignedBuffer::kAlign,
                                                                   perBuffer / AlignedBuffer::kAlign * AlignedBuffer::kAlign);
    std::vector<AlignedBuffer> sums, outs;
    for (std::size_t r = 0; r < rowCount; ++r) sums.emplace_back(static_cast<std::size_t>(width));
    for (std::size_t j = 0; j < m; ++j) outs.emplace_back(static_cast<std::size_t>(width));
    Accumulator accumulator(sums, width, kBlock);
    std::vector<Md5> md5(m);
    std::vector<std::uint32_t> crc(m, 0);
    // The file and slice of each lost slice.
    std::vector<std::pair<std::size_t, std::uint64_t>> where(m);
    for (std::size_t j = 0; j < m; ++j)
      for (std::size_t i = 0; i < set.files.size(); ++i)
        if (lost[j] >= set.files[i].firstSlice && lost[j] < set.files[i].firstSlice + set.files[i].slices)
          where[j] = {i, lost[j] - set.files[i].firstSlice};

    for (std::uint64_t a = 0; a < S; a += width) {
      const std::uint64_t b = std::min(S, a + width);
      const std::size_t len = static_cast<std::size_t>(b - a);
      // The read overwrites what the last pass left in the sums, so they need no clearing; only
      // the first len bytes are used.
      for (std::size_t r = 0; r < rowCount; ++r) {
        if (recoveryFiles.ReadAt(rows[r]->file, rows[r]->dataOffset + a, std::span<char>(sums[r].data(), len)) != len)
          throw Par2Error("a recovery file changed while it was read");
        ThrowIfStopped(options.stop);
      }
      // Take every intact slice out of the recovery slices' sums.
      Parallel(set.files.size(), ThreadsFor(options.threads, set.files.size()), [&](std::size_t i) {
        const SetFile& f = set.files[i];
        AlignedBuffer buffer(static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, width)));
        std::vector<std::uint16_t> coef(rowCount);
        for (std::uint64_t k = 0; k < f.slices; ++k) {
          std::uint32_t s = static_cast<std::uint32_t>(f.firstSlice + k);
          if (isLost[s]) continue;
          std::uint64_t start = k * S, inFile = std::min(S, f.length - start);
          // From here on this slice is padding, and zeros add nothing to any sum.
          if (a >= inFile) continue;
          std::uint16_t c = SliceConstant(s);
          // The factor with which each recovery slice took this slice in: slice 0 has the constant
          // 2, so a recovery slice of exponent 3 holds it times 8. Adding the same product again
          // cancels it.
          for (std::size_t r = 0; r < rowCount; ++r) coef[r] = gf.Power(c, exponents[r]);
          for (std::uint64_t col = a; col < std::min(b, inFile); col += buffer.size()) {
            ThrowIfStopped(options.stop);
            std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>({buffer.size(), b - col, inFile - col}));
            if (files.ReadAt(i, start + col, std::span<char>(buffer.data(), want)) != want)
              throw Par2Error("a file changed while it was repaired: " + f.name);
            // A file may end in the middle of a word: 5 bytes are padded to 8. Without the
            // clearing, bytes of an earlier read would get into the sums.
            std::size_t padded = (want + 3) / 4 * 4;
            std::memset(buffer.data() + want, 0, padded - want);
            accumulator.Add(coef, buffer.data(), col - a, padded);
          }
        }
      });
      // The sums now hold the lost slices alone, and the factors from Solve separate them. Each
      // job writes only outs[j] and reads the sums, which no thread changes any more.
      Parallel(m, ThreadsFor(options.threads, m), [&](std::size_t j) {
        outs[j].Clear();
        for (std::size_t r = 0; r < rowCount; ++r)
          gf.MultiplyAdd(sums[r].data(), outs[j].data(), (*factors)[j][r], (len + 1) / 2 * 2);
      });
      // The passes go through a slice from front to back, so these running checksums end up
      // covering all of it, zero padding included, as the stored ones do.
      Parallel(m, ThreadsFor(options.threads, m), [&](std::size_t j) {
        md5[j].Update(outs[j].data(), len);
        crc[j] = Crc32(crc[j], outs[j].data(), len);
      });
      for (std::size_t j = 0; j < m; ++j) {
        auto [i, k] = where[j];
        const SetFile& f = set.files[i];
        std::uint64_t start = k * S, inFile = std::min(S, f.length - start);
        // Padding is hashed above but not written: the new file ends at its described length.
        if (a < inFile)
          sinks[i]->WriteAt(start + a, std::span<const char>(outs[j].data(), static_cast<std::size_t>(std::min(b, inFile) - a)));
      }
      ThrowIfStopped(options.stop);
    }
    // The checksums are complete only after the last pass, when the data has already gone to the
    // sinks. An exception here therefore leaves written files that must not be put in place.
    for (std::size_t j = 0; j < m; ++j) {
      const SetFile& f = set.files[where[j].first];
      if (f.checks.empty()) continue;
      const SliceCheck& want = f.checks[static_cast<std::size_t>(where[j].second)];
      if (md5[j].Final() != want.md5 || crc[j] != want.crc)
        throw Par2Error("a rebuilt slice does not match its checksum: " + f.name);
    }
  }

  // The intact slices of damaged files are copied as they are.
  std::vector<char> buffer(kBlock);
  for (std::size_t i : rebuild) {
    const SetFile& f = set.files[i];
    for (std::uint64_t k = 0; k < f.slices; ++k) {
      // Lost slices were written above, so together the two steps cover each file exactly once, as
      // Par2Sink requires. A missing file has all its slices lost and nothing is read from it.
      if (isLost[static_cast<std::size_t>(f.firstSlice + k)]) continue;
      std::uint64_t start = k * S, inFile = std::min(S, f.length - start);
      for (std::uint64_t done = 0; done < inFile;) {
        ThrowIfStopped(options.stop);
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), inFile - done));
        if (files.ReadAt(i, start + done, std::span<char>(buffer.data(), n)) != n)
          throw Par2Error("a file changed while it was repaired: " + f.name);
        sinks[i]->WriteAt(start + done, std::span<const char>(buffer.data(), n));
        done += n;
      }
    }
  }
  return rebuild;
}

}  // namespace fendrill::par2
