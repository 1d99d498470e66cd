/*
 * Computes PAR2 recovery data for a set of files and writes an index file plus volumes of growing
 * size. The constructor fixes file IDs, slice numbers, set ID and volume plan before any data is
 * summed. File bytes then go through Feed, pushed by the caller or read by Finish, which hashes
 * them and adds them, multiplied by field coefficients, into the shared recovery buffers. Those
 * buffers hold one column range of the slices at a time; when memory cannot hold whole slices,
 * Finish reads the files again for each further range. Finish comes last, since packets need the
 * completed hashes.
 */
#include "writer.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <set>
#include <stdexcept>

#include "accumulator.h"
#include "gf16.h"
#include "packets.h"
#include "parallel.h"

namespace fendrill::par2 {

namespace {

// Bytes of a slice handled at once: one staging buffer per file being fed,
// and the unit of the locks on the recovery buffers.
constexpr std::size_t kBlock = 1 << 20;

std::uint64_t RoundUp4(std::uint64_t n) { return (n + 3) / 4 * 4; }

// Pads both numbers with zeros to the digits of the total, so volume names sort in exponent order:
// first 3, count 4 of 100 gives ".vol003+004.par2".
std::string VolumeName(const std::string& base, std::uint32_t first, std::uint32_t count, std::uint32_t total) {
  std::size_t width = std::to_string(total).size();
  auto pad = [width](std::uint32_t v) {
    std::string s = std::to_string(v);
    return std::string(width > s.size() ? width - s.size() : 0, '0') + s;
  };
  return base + ".vol" + pad(first) + "+" + pad(count) + ".par2";
}

}  // namespace

// A slice as long as the longest file lets each recovery slice stand in for one whole lost file;
// shorter files are treated as padded with zeros. The minimum of 4 keeps the size valid when the
// files are empty.
RecoveryLayout OneSlicePerPiece(const std::vector<ProtectedFile>& files, std::uint32_t count) {
  std::uint64_t longest = 0;
  for (const auto& f : files) longest = std::max(longest, f.length);
  return {std::max<std::uint64_t>(4, RoundUp4(longest)), count};
}

// Example: ten files of 100,000,000 bytes at 10 percent give 100 slices per file, a slice size of
// 1,000,000, 1000 input slices and 100 recovery slices.
RecoveryLayout PercentLayout(const std::vector<ProtectedFile>& files, unsigned percent) {
  // About a thousand input slices: each recovery slice then mends a
  // thousandth of the data wherever the damage is, and the field work
  // (recovery slices x data) stays a few passes' worth at 10 %. Slices cut
  // the longest piece into equal parts, so equal pieces waste no padding;
  // none is smaller than 4 KiB, the size of a disk's sector-scale damage.
  constexpr std::uint64_t kTargetSlices = 1000, kSmallest = 4096;
  std::uint64_t longest = 0;
  for (const auto& f : files) longest = std::max(longest, f.length);
  std::uint64_t pieces = std::max<std::size_t>(1, files.size());
  // Divides to the nearest whole number, and the outer maximum catches sets with so many files
  // that this comes to 0.
  std::uint64_t perPiece = std::max<std::uint64_t>(1, (kTargetSlices + pieces / 2) / pieces);
  perPiece = std::min(perPiece, std::max<std::uint64_t>(1, longest / kSmallest));
  std::uint64_t slice = std::max<std::uint64_t>(4, RoundUp4((longest + perPiece - 1) / perPiece));
  std::uint64_t inputSlices = 0;
  for (const auto& f : files) inputSlices += SlicesOf(f.length, slice);
  // Too many slices: larger ones, down to one per piece (beyond that no set
  // can cover the pieces, and the writer says so).
  while (inputSlices > kMostInputSlices && slice < longest) {
    slice = RoundUp4(slice * 2);
    inputSlices = 0;
    for (const auto& f : files) inputSlices += SlicesOf(f.length, slice);
  }
  // Rounds up, so 11 input slices at 10 percent get 2 recovery slices. The clamp gives at least
  // one even at 0 percent and stays within the count the constructor accepts.
  std::uint64_t count = (inputSlices * percent + 99) / 100;
  count = std::clamp<std::uint64_t>(count, 1, kMostInputSlices);
  return {slice, static_cast<std::uint32_t>(count)};
}

// Progress of one file through pass 0. `fed` is both the count of bytes taken and the next read
// offset, `checks` gains one entry per finished slice in file order, and `coef` belongs to the
// slice now being staged. Nothing here is locked, so one file must not be fed from two threads at
// once.
struct Par2Writer::FileState {
  std::uint64_t length = 0;
  std::uint64_t fed = 0;
  std::uint64_t firstSlice = 0, slices = 0;
  bool done = false;
  Md5Digest head{}, id{}, whole{};
  // `headMd5` is fed only for files longer than the head, and `sliceMd5` only for files of several
  // slices; otherwise `wholeMd5` already covers the same bytes.
  Md5 wholeMd5, headMd5, sliceMd5;
  std::uint32_t crc = 0;
  std::vector<std::pair<Md5Digest, std::uint32_t>> checks;
  AlignedBuffer stage;
  std::size_t staged = 0;
  std::uint64_t stageCol = 0;  // column of stage[0] within its slice
  std::vector<std::uint16_t> coef;
};

Par2Writer::Par2Writer(std::string baseName, std::vector<ProtectedFile> files, RecoveryLayout layout,
                       Par2Input& input, WriterOptions options)
    : base_(std::move(baseName)),
      files_(std::move(files)),
      input_(input),
      options_(std::move(options)),
      sliceSize_(layout.sliceSize),
      recoveryCount_(layout.recoverySlices) {
  if (files_.empty()) throw Par2Error("no files to protect");
  if (sliceSize_ == 0 || sliceSize_ % 4) throw Par2Error("the slice size must be a positive multiple of 4");
  if (recoveryCount_ == 0 || recoveryCount_ > kMostInputSlices) throw Par2Error("unsupported recovery slice count");
  std::set<std::string> names;
  for (const auto& f : files_) {
    // Names are stored bare: a reader takes them inside its own folder.
    if (f.name.empty() || f.name == "." || f.name == ".." || f.name.find_first_of("/\\") != std::string::npos)
      throw Par2Error("not a bare file name: " + f.name);
    if (!names.insert(f.name).second) throw Par2Error("two files of the set share a name");
  }

  // File IDs, from the first 16 KiB of each file.
  state_.resize(files_.size());
  std::vector<char> head(kHeadBytes);
  for (std::size_t i = 0; i < files_.size(); ++i) {
    auto s = std::make_unique<FileState>();
    s->length = files_[i].length;
    std::size_t want = static_cast<std::size_t>(std::min(kHeadBytes, s->length));
    std::size_t got = want ? input_.ReadAt(i, 0, std::span<char>(head.data(), want)) : 0;
    if (got != want) throw Par2Error("a file is shorter than announced: " + files_[i].name);
    s->head = Md5Of(head.data(), want);
    s->id = FileId(s->head, s->length, files_[i].name);
    state_[i] = std::move(s);
  }
  order_.resize(files_.size());
  std::iota(order_.begin(), order_.end(), 0);
  // Slice numbers, and through them the coefficients, follow this ID order and not the caller's.
  // Indexes into `files_` and `state_` keep the caller's order, so `order_` is needed to go
  // between the two.
  std::sort(order_.begin(), order_.end(),
            [this](std::size_t a, std::size_t b) { return FileIdLess(state_[a]->id, state_[b]->id); });
  // Empty files have no slices, and other PAR2 tools leave them out of a
  // set (listed, they call a whole set damaged): so do we.
  auto empty = std::stable_partition(order_.begin(), order_.end(), [this](std::size_t i) { return state_[i]->length > 0; });
  recoverable_ = static_cast<std::size_t>(empty - order_.begin());
  // Numbering runs on from file to file: with 3 and 2 slices, the first file starts at 0 and the
  // second at 3.
  for (std::size_t i : order_) {
    state_[i]->firstSlice = totalSlices_;
    state_[i]->slices = SlicesOf(state_[i]->length, sliceSize_);
    totalSlices_ += state_[i]->slices;
    if (totalSlices_ > kMostInputSlices) throw Par2Error("too many input slices for one recovery set");
  }
  if (totalSlices_ == 0) throw Par2Error("every file is empty");

  // The set ID is the MD5 of the main packet's body, so slice size, file count, IDs and their
  // order must be final here. A later change to any of them would no longer match the ID put in
  // the packets.
  PutU64(mainBody_, sliceSize_);
  PutU32(mainBody_, static_cast<std::uint32_t>(recoverable_));
  for (std::size_t k = 0; k < recoverable_; ++k) PutDigest(mainBody_, state_[order_[k]]->id);
  setId_ = Md5Of(mainBody_.data(), mainBody_.size());

  // Volumes of 1, 2, 4, ... recovery slices: a receiver fetches only as many
  // as it lacks.
  outputs_.push_back({base_ + ".par2", 0, 0});
  // Ten recovery slices make volumes of 1, 2, 4 and 3, starting at exponents 0, 1, 3 and 7. Entry
  // 0 of `outputs_`, pushed above, is the index file without recovery slices.
  for (std::uint32_t first = 0, n = 1; first < recoveryCount_; first += n, n *= 2) {
    n = std::min(n, recoveryCount_ - first);
    outputs_.push_back({VolumeName(base_, first, n, recoveryCount_), first, n});
  }

  // The budget is shared among one buffer per recovery slice. With 256 MiB and 64 recovery slices
  // each gets 4 MiB, so a 10 MiB slice takes three passes. One alignment unit is the floor, even
  // where that exceeds the budget or the slice itself.
  std::uint64_t perSlice = options_.memoryBudget / recoveryCount_;
  if (perSlice >= sliceSize_) {
    width_ = sliceSize_;
  } else {
    width_ = std::max<std::uint64_t>(AlignedBuffer::kAlign, perSlice / AlignedBuffer::kAlign * AlignedBuffer::kAlign);
  }
  passes_ = static_cast<std::size_t>((sliceSize_ + width_ - 1) / width_);
  colBegin_ = 0;
  colEnd_ = width_;
  recovery_.reserve(recoveryCount_);
  for (std::uint32_t e = 0; e < recoveryCount_; ++e) recovery_.emplace_back(static_cast<std::size_t>(width_));
  accumulator_ = std::make_unique<Accumulator>(recovery_, width_, kBlock);
}

Par2Writer::~Par2Writer() = default;

// Must run when `fed` stands on a slice boundary, as the slice number is derived from it.
// Coefficient e is the slice's constant to the power e, built by repeated multiplication: a
// constant of 2 gives 1, 2, 4, 8.
void Par2Writer::StartSlice(FileState& f) {
  f.stageCol = 0;
  f.staged = 0;
  f.crc = 0;
  std::uint64_t index = f.firstSlice + f.fed / sliceSize_;
  const Gf16& gf = Gf16::Field();
  std::uint16_t c = SliceConstant(static_cast<std::uint32_t>(index));
  f.coef.resize(recoveryCount_);
  std::uint16_t v = 1;
  for (std::uint32_t e = 0; e < recoveryCount_; ++e) {
    f.coef[e] = v;
    v = gf.Multiply(v, c);
  }
}

// Adds only the part of the bytes inside the current column range. With a range of 0 to 4 MiB, a 1
// MiB block at column 3.5 MiB gives its first half; the rest is read again in a later pass.
void Par2Writer::Accumulate(const std::vector<std::uint16_t>& coef, const char* src, std::uint64_t col,
                            std::size_t len) {
  std::uint64_t lo = std::max(col, colBegin_), hi = std::min(col + len, colEnd_);
  if (lo >= hi) return;
  accumulator_->Add(coef, src + (lo - col), lo - colBegin_, static_cast<std::size_t>(hi - lo));
}

void Par2Writer::Flush(FileState& f, bool sliceEnd) {
  std::size_t len = f.staged;
  if (sliceEnd) {
    // The staging buffer's size is a multiple of 4, so the rounded length still fits. Padding
    // beyond this is not summed, because zeros add nothing to a recovery slice.
    std::size_t padded = static_cast<std::size_t>(RoundUp4(len));
    std::memset(f.stage.data() + len, 0, padded - len);
    len = padded;
  }
  Accumulate(f.coef, f.stage.data(), f.stageCol, len);
  // Advances by the real bytes, not the rounded length, so that the checksum padding below comes
  // out right: 5 bytes in a 16-byte slice leave 11 zeros to hash.
  f.stageCol += f.staged;
  f.staged = 0;
  if (!sliceEnd) return;
  std::uint64_t filled = f.stageCol;
  std::uint64_t pad = sliceSize_ - filled;
  Md5Digest md5;
  if (f.slices == 1) {
    // The only slice is the file itself and its padding.
    Md5 m = f.wholeMd5;
    m.UpdateZeros(pad);
    md5 = m.Final();
  } else {
    f.sliceMd5.UpdateZeros(pad);
    md5 = f.sliceMd5.Final();
    f.sliceMd5 = Md5();
  }
  f.checks.emplace_back(md5, Crc32Zeros(f.crc, pad));
  // Readies coefficients and CRC before the next byte is staged; after the last slice there is no
  // next number to prepare.
  if (f.fed < f.length) StartSlice(f);
}

// Compares the head with the one read in the constructor, since the file ID and set ID already
// rest on it. For a file no longer than the head, the whole-file hash is that same value.
void Par2Writer::EndFile(FileState& f) {
  f.whole = f.wholeMd5.Final();
  Md5Digest head = f.length <= kHeadBytes ? f.whole : f.headMd5.Final();
  f.stage = AlignedBuffer();
  f.done = true;
  if (head != f.head) throw Par2Error("a file changed while its recovery data was computed");
}

// Takes a file's bytes in order, in pieces of whatever size, and closes the file when the last one
// arrives. An empty span finishes an empty file and is otherwise ignored.
void Par2Writer::Feed(std::size_t file, std::span<const char> bytes) {
  FileState& f = *state_.at(file);
  if (bytes.empty()) {
    if (!f.done && f.length == 0) EndFile(f);
    return;
  }
  if (f.done || bytes.size() > f.length - f.fed) throw std::logic_error("more bytes fed than the file holds");
  const char* p = bytes.data();
  std::size_t n = bytes.size();
  if (n && !f.stage) {
    f.stage = AlignedBuffer(static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, sliceSize_)));
    StartSlice(f);
  }
  const std::size_t block = f.stage ? f.stage.size() : 0;
  while (n) {
    std::uint64_t inSlice = f.fed % sliceSize_;
    // Stops at the end of the input, the staging buffer or the slice, whichever is nearest. A 1.5
    // MiB slice is thus handled as 1 MiB and then 0.5 MiB, and no block mixes bytes of two slices,
    // which need different coefficients.
    std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>({n, block - f.staged, sliceSize_ - inSlice}));
    std::memcpy(f.stage.data() + f.staged, p, take);
    f.wholeMd5.Update(p, take);
    if (f.length > kHeadBytes && f.fed < kHeadBytes)
      f.headMd5.Update(p, static_cast<std::size_t>(std::min<std::uint64_t>(take, kHeadBytes - f.fed)));
    if (f.slices > 1) f.sliceMd5.Update(p, take);
    f.crc = Crc32(f.crc, p, take);
    f.staged += take;
    f.fed += take;
    p += take;
    n -= take;
    bool sliceEnd = f.fed % sliceSize_ == 0 || f.fed == f.length;
    if (f.staged == block || sliceEnd) Flush(f, sliceEnd);
    ThrowIfStopped(options_.stop);
  }
  if (f.fed == f.length) EndFile(f);
}

// Pass 0 goes through Feed, because hashes and checksums need each byte once and in order. Later
// passes only add further columns and leave the file states as they are.
void Par2Writer::ReadFiles(const std::vector<std::size_t>& which, std::size_t pass) {
  Parallel(which.size(), ThreadsFor(options_.threads, which.size()), [&](std::size_t k) {
    std::size_t file = which[k];
    if (pass == 0) {
      FileState& f = *state_[file];
      if (f.length == 0) {
        EndFile(f);
        return;
      }
      std::vector<char> buffer(kBlock);
      // Feed advances `fed`, which moves the read offset and ends the loop.
      while (f.fed < f.length) {
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, f.length - f.fed));
        std::size_t got = input_.ReadAt(file, f.fed, std::span<char>(buffer.data(), want));
        if (got != want) throw Par2Error("a file is shorter than announced: " + files_[file].name);
        Feed(file, std::span<const char>(buffer.data(), got));
      }
    } else {
      AlignedBuffer buffer(static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, width_)));
      ColumnsOfFile(file, buffer);
    }
  });
}

// One later pass over a file: the current column range of each of its slices.
void Par2Writer::ColumnsOfFile(std::size_t file, AlignedBuffer& buffer) {
  FileState& f = *state_[file];
  std::vector<std::uint16_t> coef(recoveryCount_);
  const Gf16& gf = Gf16::Field();
  for (std::uint64_t k = 0; k < f.slices; ++k) {
    std::uint64_t start = k * sliceSize_;
    std::uint64_t inFile = std::min(sliceSize_, f.length - start);
    // A last slice with 1 MiB of data contributes nothing to a range that starts at 2 MiB, so it
    // is not read.
    if (colBegin_ >= inFile) continue;  // only padding here
    std::uint16_t c = SliceConstant(static_cast<std::uint32_t>(f.firstSlice + k));
    std::uint16_t v = 1;
    for (std::uint32_t e = 0; e < recoveryCount_; ++e) {
      coef[e] = v;
      v = gf.Multiply(v, c);
    }
    for (std::uint64_t col = colBegin_; col < std::min(colEnd_, inFile); col += buffer.size()) {
      std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>({buffer.size(), colEnd_ - col, inFile - col}));
      std::size_t got = input_.ReadAt(file, start + col, std::span<char>(buffer.data(), want));
      if (got != want) throw Par2Error("a file is shorter than announced: " + files_[file].name);
      std::size_t padded = static_cast<std::size_t>(RoundUp4(want));
      // The buffer is reused, so without this the bytes of an earlier read would be summed as
      // data.
      std::memset(buffer.data() + want, 0, padded - want);
      Accumulate(coef, buffer.data(), col, padded);
      ThrowIfStopped(options_.stop);
    }
  }
}

// Needs every file to be finished, as it writes the whole-file hashes and slice checksums. Finish
// puts this same block at the start of each output, so one volume is enough to identify the set
// and check its files.
std::string Par2Writer::CriticalPackets() const {
  std::string out = MakePacket(setId_, kTypeMain, mainBody_);
  for (std::size_t k = 0; k < recoverable_; ++k) {
    const std::size_t i = order_[k];
    const FileState& f = *state_[i];
    std::string desc;
    PutDigest(desc, f.id);
    PutDigest(desc, f.whole);
    PutDigest(desc, f.head);
    PutU64(desc, f.length);
    desc += files_[i].name;
    out += MakePacket(setId_, kTypeFileDesc, PadTo4(std::move(desc)));
    std::string ifsc;
    PutDigest(ifsc, f.id);
    for (const auto& [md5, crc] : f.checks) {
      PutDigest(ifsc, md5);
      PutU32(ifsc, crc);
    }
    out += MakePacket(setId_, kTypeIfsc, ifsc);
  }
  out += MakePacket(setId_, kTypeCreator, PadTo4(options_.creator));
  return out;
}

void Par2Writer::Finish(Par2Output& output) {
  std::vector<std::size_t> unfed;
  for (std::size_t i = 0; i < state_.size(); ++i) {
    if (state_[i]->done) continue;
    // A file must be fed completely or not at all: reading the remainder here is not attempted.
    if (state_[i]->fed) throw std::logic_error("a file was fed only in part");
    unfed.push_back(i);
  }
  ReadFiles(unfed, 0);

  const std::string critical = CriticalPackets();
  const std::uint64_t packetSize = kHeaderSize + 4 + sliceSize_;
  std::vector<std::unique_ptr<Par2Sink>> sinks;
  // Outputs are created only after pass 0, so a file found short or changed by then raises an
  // error before anything is created.
  for (const auto& o : outputs_) {
    sinks.push_back(output.Create(o.name, critical.size() + o.recoverySlices * packetSize));
    sinks.back()->WriteAt(0, critical);
  }
  // Where the recovery slice of each exponent goes.
  std::vector<std::pair<std::size_t, std::uint64_t>> place(recoveryCount_);
  // With ten recovery slices, exponent 5 lies in the volume starting at 3, two packets past the
  // critical ones.
  for (std::size_t v = 1; v < outputs_.size(); ++v)
    for (std::uint32_t k = 0; k < outputs_[v].recoverySlices; ++k)
      place[outputs_[v].firstExponent + k] = {v, critical.size() + k * packetSize};

  // A packet's hash covers set ID, type, exponent and slice bytes, in that order. It is kept open
  // across the passes, which must therefore run through the columns in ascending order.
  std::vector<Md5> packetMd5(recoveryCount_);
  for (std::uint32_t e = 0; e < recoveryCount_; ++e) {
    packetMd5[e].Update(setId_.data(), setId_.size());
    packetMd5[e].Update(kTypeRecovery.data(), kTypeRecovery.size());
    std::string ex;
    PutU32(ex, e);
    packetMd5[e].Update(ex);
  }
  std::vector<std::size_t> all(files_.size());
  std::iota(all.begin(), all.end(), 0);
  // Pass 0 finds its sums already in the buffers. Later passes clear them first and read all files
  // again, including those the caller fed, so the input must still be able to supply them.
  for (std::size_t pass = 0; pass < passes_; ++pass) {
    if (pass > 0) {
      colBegin_ = pass * width_;
      colEnd_ = std::min(sliceSize_, colBegin_ + width_);
      for (auto& r : recovery_) r.Clear();
      ReadFiles(all, pass);
    }
    // The first range can be wider than the slice when the slice is smaller than the alignment
    // unit; only real columns are hashed and written.
    std::size_t len = static_cast<std::size_t>(std::min(colEnd_, sliceSize_) - colBegin_);
    Parallel(recoveryCount_, ThreadsFor(options_.threads, recoveryCount_),
             [&](std::size_t e) { packetMd5[e].Update(recovery_[e].data(), len); });
    for (std::uint32_t e = 0; e < recoveryCount_; ++e) {
      auto [v, at] = place[e];
      sinks[v]->WriteAt(at + kHeaderSize + 4 + colBegin_, std::span<const char>(recovery_[e].data(), len));
    }
    ThrowIfStopped(options_.stop);
  }
  // Headers go in last because each holds its packet's hash, which is complete only after the
  // final pass.
  for (std::uint32_t e = 0; e < recoveryCount_; ++e) {
    std::string header(kMagic);
    PutU64(header, packetSize);
    PutDigest(header, packetMd5[e].Final());
    PutDigest(header, setId_);
    header.append(kTypeRecovery);
    PutU32(header, e);
    auto [v, at] = place[e];
    sinks[v]->WriteAt(at, header);
  }
}

}  // namespace fendrill::par2
