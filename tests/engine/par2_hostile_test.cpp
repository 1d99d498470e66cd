// Damaged and hostile recovery files: every packet that does not hold is
// passed over, nothing it claims is trusted, and what remains still repairs.
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "par2/packets.h"
#include "par2_folder.h"
#include "test_support.h"

namespace fendrill::test {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;  // recovery file name -> bytes

// Walks from packet to packet by the length at byte 8 of each header, which counts the 64-byte
// header as well. It takes the lengths as they stand, so it is meant for files not yet damaged: a
// length of 0 would keep it in one place.
std::vector<std::string> PacketsOf(const std::string& bytes) {
  std::vector<std::string> out;
  for (std::size_t at = 0; at + 64 <= bytes.size();) {
    std::uint64_t len = par2::GetU64(bytes.data() + at + 8);
    out.push_back(bytes.substr(at, len));
    at += len;
  }
  return out;
}

// A header holds the magic, the length at 8, the packet's MD5 at 16, the set id at 32 and the type
// at 48; the body starts at 64.
std::string TypeOf(const std::string& packet) { return packet.substr(48, 16); }
par2::Md5Digest SetIdOf(const std::string& packet) { return par2::GetDigest(packet.data() + 32); }

// The packet again, its MD5 made to hold, under `setId`.
std::string Resealed(const std::string& packet, const par2::Md5Digest& setId) {
  // MakePacket builds the header anew around the old body, so a packet moved to another set is
  // still valid in itself.
  return par2::MakePacket(setId, TypeOf(packet), packet.substr(64));
}

std::string Join(const std::vector<std::string>& packets) {
  std::string s;
  for (const auto& p : packets) s += p;
  return s;
}

const std::string kIndex = "h.bin.par2", kVol0 = "h.bin.vol0+1.par2", kVol1 = "h.bin.vol1+1.par2";

// One flipped bit is enough to make an id that no longer matches the rest of the files.
par2::Md5Digest OtherSet(const std::string& bytes) {
  par2::Md5Digest id = SetIdOf(bytes);
  id[0] ^= 1;
  return id;
}

void ForgeAll(std::string& file, const par2::Md5Digest& setId) {
  auto packets = PacketsOf(file);
  for (auto& p : packets) p = Resealed(p, setId);
  file = Join(packets);
}

// The first packet of `type` in `file`.
std::string FirstOf(const std::string& file, std::string_view type) {
  for (const auto& p : PacketsOf(file))
    if (TypeOf(p) == type) return p;
  // Empty when there is no such packet. Callers cut the body off with substr(64), which throws on
  // an empty string, so they must ask for a type the file has.
  return {};
}

// One way to spoil the recovery files. `change` edits their bytes in memory, and `repairable` says
// whether enough must remain to rebuild one lost piece.
struct Hostile {
  std::string label;
  std::function<void(Files&)> change;
  bool repairable;
};
// GoogleTest finds this by argument type and prints the label instead of the raw bytes of the
// struct.
void PrintTo(const Hostile& c, std::ostream* os) { *os << c.label; }

class Par2Hostile : public ::testing::TestWithParam<Hostile> {};

TEST_P(Par2Hostile, PassesOverWhatDoesNotHoldAndRepairsWithTheRest) {
  const Hostile& c = GetParam();
  TempDir dir;
  std::vector<std::string> names{"h.bin.001", "h.bin.002", "h.bin.003", "h.bin.004"};
  std::vector<std::string> bytes;
  for (std::size_t k = 0; k < names.size(); ++k) {
    // The last piece is shorter than the others, so its slice has to be filled up with zeros. The
    // seeds 40 to 43 give each piece its own pattern.
    bytes.push_back(PatternBytes(k == 3 ? 5555 : 20000, static_cast<std::uint32_t>(k + 40)));
    WriteFile(dir / names[k], bytes.back());
  }
  // Two recovery slices are made although one lost piece needs only one, so a case may spoil
  // either volume and still be repairable.
  ASSERT_EQ(WriteRecovery(dir.path().string(), "h.bin", names, 2),
            (std::vector<std::string>{kIndex, kVol0, kVol1}));
  Files files;
  for (const auto& n : {kIndex, kVol0, kVol1}) files[n] = ReadFile(dir / n);
  // The damage is done after the set was written whole and before the piece is removed, so each
  // case starts from good recovery files.
  c.change(files);
  for (const auto& [n, b] : files) WriteFile(dir / n, b);
  fs::remove(PathOf(dir / names[1]));
  // Taken after the damage and the removal, so it shows exactly what a refused repair must leave
  // behind.
  const std::vector<std::string> before = ListFolder(dir.path().string());

  RepairRun run = RepairFolder(dir.path().string());
  if (c.repairable) {
    ASSERT_TRUE(run.error.empty()) << run.error;
    EXPECT_EQ(run.rebuilt, std::vector<std::string>{names[1]});
    // Compares the intact pieces as well, since a repair must not alter them.
    for (std::size_t k = 0; k < names.size(); ++k) EXPECT_EQ(ReadFile(dir / names[k]), bytes[k]) << names[k];
  } else {
    EXPECT_FALSE(run.error.empty());
    EXPECT_EQ(ListFolder(dir.path().string()), before) << "a refused repair wrote something";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Par2Hostile,
    ::testing::Values(
        Hostile{"a volume of another set", [](Files& f) { ForgeAll(f[kVol0], OtherSet(f[kVol0])); }, true},
        Hostile{"every volume of another set",
                [](Files& f) {
                  // Each packet still has a valid MD5 and only the set id differs, so it is the id
                  // that must keep these slices out. The index has its own id but no slice to go
                  // with it.
                  ForgeAll(f[kVol0], OtherSet(f[kVol0]));
                  ForgeAll(f[kVol1], OtherSet(f[kVol1]));
                },
                false},
        Hostile{"a recovery slice with a bad packet MD5", [](Files& f) { f[kVol0][f[kVol0].size() - 100] ^= 1; }, true},
        Hostile{"both recovery slices with bad packet MD5s",
                [](Files& f) {
                  // A single flipped bit breaks the MD5 of the packet around it. With both slices
                  // passed over, nothing is left to rebuild the piece from.
                  f[kVol0][f[kVol0].size() - 100] ^= 1;
                  f[kVol1][f[kVol1].size() - 4] ^= 1;
                },
                false},
        Hostile{"a volume cut short", [](Files& f) { f[kVol1].resize(f[kVol1].size() / 2 + 3); }, true},
        Hostile{"every file cut inside a header",
                [](Files& f) {
                  // 40 bytes are less than one 64-byte header, so no file holds even one readable
                  // packet.
                  for (auto& [n, b] : f) b.resize(40);
                },
                false},
        Hostile{"a length that overflows the offset",
                [](Files& f) {
                  // The first packet's length wraps an addition to a small number.
                  std::string& v = f[kVol0];
                  // Together with the next line this makes the length 2^64 - 4. It is a multiple
                  // of four like a proper length, and added to an offset of 64 it would wrap round
                  // to 60.
                  for (int i = 0; i < 8; ++i) v[8 + i] = static_cast<char>(0xFF);
                  v[8] = static_cast<char>(0xFC);
                },
                true},
        Hostile{"lengths shorter than a header", [](Files& f) {
                  // The first packet of each file now claims 16 bytes, less than the 64 its own
                  // header takes. The length is stored low byte first, so 16 goes into byte 8 and
                  // zeros into the other seven.
                  for (auto& [n, b] : f) b[8] = 16, b[9] = b[10] = b[11] = b[12] = b[13] = b[14] = b[15] = 0;
                }, false},
        Hostile{"a main packet counting four billion files",
                [](Files& f) {
                  // The body gives a slice size of 4 and a count of 0xFFFFFFFF, but no file ids.
                  // Space reserved for that many 16-byte ids would come to about 64 GiB. The set
                  // id is the MD5 of this body, so the packet is valid in a set of its own, and
                  // the true set must still be found behind it.
                  std::string body;
                  par2::PutU64(body, 4);
                  par2::PutU32(body, 0xFFFFFFFF);
                  f[kIndex] = par2::MakePacket(par2::Md5Of(body.data(), body.size()), par2::kTypeMain, body) + f[kIndex];
                },
                true},
        Hostile{"a file description claiming a huge length",
                [](Files& f) {
                  std::string desc = FirstOf(f[kVol0], par2::kTypeFileDesc);
                  // Picks a description of one of the 20000-byte pieces. The length follows three
                  // 16-byte digests, so it is at byte 48 of the body; the last match wins.
                  for (auto& [n, b] : f)
                    for (const auto& p : PacketsOf(b))
                      if (TypeOf(p) == par2::kTypeFileDesc && par2::GetU64(p.data() + 64 + 48) == 20000) desc = p;
                  std::string body = desc.substr(64);
                  // Only the top byte is nonzero, so the length becomes 0x40 shifted up by 56
                  // bits, which is 2^62. The file id at the start of the body stays as it was; it
                  // was hashed from the true length, so the description now contradicts its own
                  // id.
                  for (int i = 0; i < 8; ++i) body[48 + i] = i == 7 ? 0x40 : 0;
                  // Ahead of the true one in every file.
                  for (auto& [n, b] : f) b = par2::MakePacket(SetIdOf(desc), par2::kTypeFileDesc, body) + b;
                },
                true},
        Hostile{"a checksum packet with too many entries",
                [](Files& f) {
                  std::string ifsc = FirstOf(f[kIndex], par2::kTypeIfsc);
                  // The body is a file id and then 20 bytes for each slice, an MD5 and a CRC32.
                  // This adds 1000 entries to those of a piece that has one slice.
                  std::string body = ifsc.substr(64) + std::string(20 * 1000, '\x11');
                  for (auto& [n, b] : f) b = par2::MakePacket(SetIdOf(ifsc), par2::kTypeIfsc, body) + b;
                },
                true},
        Hostile{"a recovery slice of the wrong size",
                [](Files& f) {
                  std::string rec = FirstOf(f[kVol0], par2::kTypeRecovery);
                  // Keeps the 4-byte exponent and just 1000 bytes of slice data. MakePacket gives
                  // the result a valid MD5, so only its size shows that it is wrong.
                  std::string body = rec.substr(64, 4 + 1000);
                  // The exponent becomes 7, so the packet does not pass for a copy of one of the
                  // real slices.
                  body[0] = 7;
                  f[kIndex] = par2::MakePacket(SetIdOf(rec), par2::kTypeRecovery, body) + f[kIndex];
                  // and the real ones damaged, so only the wrong one could be used
                  f[kVol0][f[kVol0].size() - 8] ^= 1;
                  f[kVol1][f[kVol1].size() - 8] ^= 1;
                },
                false},
        Hostile{"garbage and stray magic between packets",
                [](Files& f) {
                  for (auto& [n, b] : f) {
                    auto packets = PacketsOf(b);
                    // The explicit count keeps the zero byte of the magic; without it the string
                    // would end after "PAR2". The junk is 23 bytes long, so the first real packet
                    // starts at an offset that is not a multiple of four.
                    std::string out = "junk" + std::string("PAR2\0PKT", 8) + "more junk!!";
                    // Each stray magic is followed by text where a length should be, so the reader
                    // has to drop it and search on for the next real packet.
                    for (const auto& p : packets) out += p + std::string("PAR2\0PKT\xff\xff", 10) + "xyz";
                    b = out;
                  }
                },
                true},
        Hostile{"the checksum packets of an intact piece damaged everywhere",
                [](Files& f) {
                  // That piece is then checked whole against its file MD5.
                  std::string id;
                  // The name comes after three digests and the 8-byte length, at byte 56 of the
                  // body, and "h.bin.003" is 9 characters long. The id wanted is the first 16
                  // bytes of the body.
                  for (const auto& p : PacketsOf(f[kIndex]))
                    if (TypeOf(p) == par2::kTypeFileDesc && p.substr(64 + 56, 9) == "h.bin.003") id = p.substr(64, 16);
                  // With no id found the loop below would match nothing, and the case would pass
                  // without any damage done.
                  ASSERT_EQ(id.size(), 16u);
                  // Steps through the bytes in place so that they can be edited. Byte 90 of a
                  // packet is byte 26 of its body, inside the first slice's MD5; the length field
                  // is untouched, so the walk stays in step.
                  for (auto& [n, b] : f)
                    for (std::size_t at = 0; at + 64 <= b.size(); at += par2::GetU64(b.data() + at + 8))
                      if (b.compare(at + 48, 16, par2::kTypeIfsc) == 0 && b.compare(at + 64, 16, id) == 0) b[at + 90] ^= 1;
                },
                true},
        Hostile{"headers every few bytes claiming packets to the end",
                [](Files& f) {
                  // Each would be hashed to the end of the file; the scan
                  // must give up on this file, not take quadratic time.
                  std::string& b = f[kIndex];
                  std::string trap;
                  // Each of the 40000 headers claims all that follows up to the end of the trap.
                  // Hashing every claim would mean about 1.28 MB on average, some 51 GB in all.
                  const std::uint64_t total = 64 * 40000;
                  for (std::uint64_t at = 0; at < total; at += 64) {
                    std::string h(par2::kMagic);
                    par2::PutU64(h, total - at);
                    // These 32 bytes fill the places of the packet's MD5 and the set id, so no
                    // claim holds once it is hashed.
                    h += std::string(32, '\x01');
                    h += par2::kTypeRecovery;
                    trap += h;
                  }
                  b = trap + b;
                },
                true},
        Hostile{"the index and one volume lost", [](Files& f) {
                  // The index becomes empty and volume 1 mere noise, so volume 0 alone has to
                  // supply the file descriptions and checksums as well as the one slice needed.
                  f[kIndex].clear();
                  f[kVol1] = PatternBytes(5000, 9);
                }, true}),
    PrintedName{});

// A set whose file names reach outside the folder is not used at all, even
// when every packet of it holds.
TEST(Par2Hostile, NamesWithAPathAreRefused) {
  // The count of 6 carries the name past its inner zero byte, where a C string would have ended as
  // "ev".
  for (const std::string& name : std::vector<std::string>{"sub/evil", "..", "sub\\evil", std::string("ev\0il", 6)}) {
    TempDir dir;
    // The folder is made beforehand, so a repair that accepted "sub/evil" would find a place to
    // write it.
    fs::create_directory(PathOf(dir / "sub"));
    const std::string bytes = PatternBytes(3000, 1);
    const par2::Md5Digest md5 = par2::Md5Of(bytes.data(), bytes.size());
    // The id is derived from the very name being tested, so the packets agree with each other and
    // the name is the only ground for refusal.
    const par2::Md5Digest id = par2::FileId(md5, bytes.size(), name);
    std::string main;
    par2::PutU64(main, 4096);
    par2::PutU32(main, 1);
    par2::PutDigest(main, id);
    const par2::Md5Digest setId = par2::Md5Of(main.data(), main.size());
    std::string desc, ifsc, recovery;
    // The second MD5 is that of the first 16 KiB; the file has just 3000 bytes, so it equals the
    // MD5 of the whole.
    for (const auto& d : {id, md5, md5}) par2::PutDigest(desc, d);
    par2::PutU64(desc, bytes.size());
    desc += name;
    par2::PutDigest(ifsc, id);
    // Checksums and recovery data cover full slices, so the 3000 bytes are filled up with 1096
    // zeros.
    std::string slice = bytes + std::string(4096 - bytes.size(), '\0');
    par2::PutDigest(ifsc, par2::Md5Of(slice.data(), slice.size()));
    par2::PutU32(ifsc, par2::Crc32(0, slice.data(), slice.size()));
    par2::PutU32(recovery, 0);
    recovery += slice;  // exponent 0 of one slice is the slice
    WriteFile(dir / "p.par2", par2::MakePacket(setId, par2::kTypeMain, main) +
                                  par2::MakePacket(setId, par2::kTypeFileDesc, par2::PadTo4(desc)) +
                                  par2::MakePacket(setId, par2::kTypeIfsc, ifsc) +
                                  par2::MakePacket(setId, par2::kTypeRecovery, recovery));
    // The described file is not in the folder and one matching recovery slice is, so a set that
    // was accepted could be rebuilt and would leave a file behind.
    RepairRun run = RepairFolder(dir.path().string());
    EXPECT_FALSE(run.set.usable) << name;
    EXPECT_TRUE(run.rebuilt.empty());
    EXPECT_EQ(ListFolder(dir.path().string()), (std::vector<std::string>{"p.par2", "sub"})) << name;
    EXPECT_TRUE(fs::is_empty(PathOf(dir / "sub")));
  }
}

}  // namespace
}  // namespace fendrill::test
