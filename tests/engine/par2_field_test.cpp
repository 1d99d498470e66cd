// The arithmetic under the recovery files: GF(2^16) with the generator
// 0x1100B, the input slices' constants, MD5 and CRC32 as PAR2 defines them.
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "par2/aligned_buffer.h"
#include "par2/checksums.h"
#include "par2/gf16.h"
#include "par2/gf16_portable.h"
#include "par2/packets.h"

namespace fendrill::test {
namespace {

using par2::Gf16;

// Shift-and-add multiplication, reduced by x^16 + x^12 + x^3 + x + 1.
std::uint16_t Reference(std::uint16_t a, std::uint16_t b) {
  // Two factors of degree 15 at most give a product of degree 30 at most, so 32 bits hold it
  // before reduction.
  std::uint32_t r = 0;
  for (int i = 0; i < 16; ++i)
    if (b >> i & 1) r ^= std::uint32_t{a} << i;
  // Works from the top bit down, because clearing bit i can set lower bits that a later step must
  // still clear. For 0x8000 times 2 the product is 0x10000; at i = 16 the XOR with 0x1100B leaves
  // 0x100B.
  for (int i = 31; i >= 16; --i)
    if (r >> i & 1) r ^= 0x1100Bu << (i - 16);
  return static_cast<std::uint16_t>(r);
}

TEST(Par2Field, MultipliesInTheFieldOfThePolynomial0x1100B) {
  const Gf16& gf = Gf16::Field();
  std::mt19937 rng(5);
  // There are 2^32 pairs of factors, too many to try here, so products are sampled; the inverses
  // below are checked for every nonzero element.
  for (int i = 0; i < 20000; ++i) {
    auto a = static_cast<std::uint16_t>(rng()), b = static_cast<std::uint16_t>(rng());
    ASSERT_EQ(gf.Multiply(a, b), Reference(a, b)) << a << " * " << b;
  }
  // Zero has no inverse, so the loop starts at 1. The counter is 32 bits wide because a 16-bit one
  // would wrap to 0 and never reach 65536.
  for (std::uint32_t a = 1; a < 65536; ++a)
    ASSERT_EQ(gf.Multiply(static_cast<std::uint16_t>(a), gf.Inverse(static_cast<std::uint16_t>(a))), 1) << a;
  // 2 generates the whole group: its order is 65535 and no proper divisor.
  EXPECT_EQ(gf.Power(2, 65535), 1);
  // 65535 is 3 * 5 * 17 * 257. A smaller order of 2 would divide 65535 / p for one of these primes
  // and make that power 1, so four checks rule out every proper divisor.
  for (std::uint32_t p : {3u, 5u, 17u, 257u}) EXPECT_NE(gf.Power(2, 65535 / p), 1) << p;
}

TEST(Par2Field, RegionMultiplyAddMatchesWordByWord) {
  const Gf16& gf = Gf16::Field();
  std::mt19937 rng(9);
  // Lengths around the widths of the vector code, and a misalignment shared
  // by source and destination.
  for (std::size_t len : {2u, 6u, 30u, 64u, 66u, 126u, 4094u, 4096u, 65538u}) {
    for (std::size_t skew : {0u, 16u, 32u}) {
      // The skew bytes lie in front of the region, so the region itself is exactly `len` long and
      // ends where the buffer ends.
      par2::AlignedBuffer src(len + skew), dst(len + skew);
      for (std::size_t i = 0; i < len + skew; ++i) {
        src.data()[i] = static_cast<char>(rng());
        dst.data()[i] = static_cast<char>(rng());
      }
      // MultiplyAdd changes the destination in place, so the old words must be kept to compute the
      // expected ones.
      std::vector<char> before(dst.data(), dst.data() + len + skew);
      // Setting the low bit keeps the factor from being zero, which would leave the destination as
      // it was and test nothing.
      const auto factor = static_cast<std::uint16_t>(rng() | 1);
      gf.MultiplyAdd(src.data() + skew, dst.data() + skew, factor, len);
      for (std::size_t w = 0; w < len / 2; ++w) {
        // Words are read low byte first: bytes 0x34 0x12 give 0x1234. The cast to unsigned char
        // keeps a negative char from spreading its sign into the high byte.
        auto word = [&](const char* p) {
          return static_cast<std::uint16_t>(static_cast<unsigned char>(p[skew + 2 * w]) |
                                            static_cast<unsigned char>(p[skew + 2 * w + 1]) << 8);
        };
        ASSERT_EQ(word(dst.data()), static_cast<std::uint16_t>(word(before.data()) ^ Reference(word(src.data()), factor)))
            << "length " << len << ", skew " << skew << ", word " << w;
      }
      EXPECT_EQ(std::memcmp(dst.data(), before.data(), skew), 0) << "bytes before the region changed";
    }
  }
}

TEST(Par2Field, InputSlicesTakeThePowersCoprimeTo65535) {
  const std::vector<std::uint16_t> first{1, 2, 4, 7, 8, 11, 13, 14, 16, 19, 22, 23, 26, 28, 29, 31, 32};
  // Exponents divisible by 3, 5, 17 or 257 are skipped, so 1, 2 and 4 are followed by 7.
  for (std::uint32_t i = 0; i < first.size(); ++i) EXPECT_EQ(par2::SliceLogBase(i), first[i]) << i;
  // 2 * 4 * 16 * 256 = 32768 exponents below 65535 are coprime to it, and 65534 is the largest of
  // them.
  EXPECT_EQ(par2::SliceLogBase(par2::kMostInputSlices - 1), 65534);
  // A constant is 2 raised to the slice's exponent: slice 0 has exponent 1 and gives 2, slice 2
  // has exponent 4 and gives 16.
  EXPECT_EQ(par2::SliceConstant(0), 2);
  EXPECT_EQ(par2::SliceConstant(2), 16);
}

TEST(Par2Checksums, Md5AndCrc32AreTheStandardOnes) {
  const std::string check = "123456789";
  // A first argument of 0 starts a new checksum; an earlier result passed there continues it, as
  // the last check of this test does.
  EXPECT_EQ(par2::Crc32(0, check.data(), check.size()), 0xCBF43926u);
  auto hex = [](const par2::Md5Digest& d) {
    std::string s;
    for (unsigned char c : d) s += "0123456789abcdef"[c >> 4], s += "0123456789abcdef"[c & 15];
    return s;
  };
  EXPECT_EQ(hex(par2::Md5Of("", 0)), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(hex(par2::Md5Of("abc", 3)), "900150983cd24fb0d6963f7d28e17f72");
  // A copied context goes on by itself; zeros fed by count equal zeros fed.
  par2::Md5 a;
  a.Update("ab", 2);
  par2::Md5 b = a;
  // Only `b` gets the zeros and only `a` gets the "c", so state shared between the two contexts
  // would spoil both digests.
  b.UpdateZeros(70000);
  a.Update("c", 1);
  EXPECT_EQ(a.Final(), par2::Md5Of("abc", 3));
  std::string zeros = "ab" + std::string(70000, '\0');
  EXPECT_EQ(b.Final(), par2::Md5Of(zeros.data(), zeros.size()));
  EXPECT_EQ(par2::Crc32Zeros(par2::Crc32(0, "ab", 2), 70000), par2::Crc32(0, zeros.data(), zeros.size()));
}

// The Windows build's own field and CRC-32 agree with gf-complete's and
// zlib's, which it stands in for.
TEST(Par2PortableBodies, FieldAgreesWithGfCompleteEverywhere) {
  const Gf16& gf = Gf16::Field();
  const par2::PortableGf16 portable;
  std::mt19937 rng(13);
  // The step of 7 takes 9363 values, 0 among them, so a product with zero is covered too.
  for (std::uint32_t a = 0; a < 65536; a += 7) {
    const auto b = static_cast<std::uint16_t>(rng());
    ASSERT_EQ(portable.Multiply(static_cast<std::uint16_t>(a), b), gf.Multiply(static_cast<std::uint16_t>(a), b)) << a;
    if (a) {
      ASSERT_EQ(portable.Inverse(static_cast<std::uint16_t>(a)), gf.Inverse(static_cast<std::uint16_t>(a))) << a;
    }
  }
  for (std::size_t len : {2u, 62u, 64u, 4098u, 65536u}) {
    par2::AlignedBuffer src(len), ours(len), theirs(len);
    for (std::size_t i = 0; i < len; ++i) {
      src.data()[i] = static_cast<char>(rng());
      // Both destinations start with the same random byte, since MultiplyAdd folds its product
      // into what is already there.
      ours.data()[i] = theirs.data()[i] = static_cast<char>(rng());
    }
    // Factor 1 is a plain XOR of the source, 2 a single shift, and 0x8000 the top bit alone. The
    // destinations are not refilled between factors: each round starts from the last result, which
    // the assertion has shown to be equal.
    for (std::uint16_t factor : {std::uint16_t{1}, std::uint16_t{2}, std::uint16_t{0x8000}, static_cast<std::uint16_t>(rng() | 1)}) {
      portable.MultiplyAdd(src.data(), ours.data(), factor, len);
      gf.MultiplyAdd(src.data(), theirs.data(), factor, len);
      ASSERT_EQ(std::memcmp(ours.data(), theirs.data(), len), 0) << "length " << len << ", factor " << factor;
    }
  }
}

TEST(Par2PortableBodies, Crc32AgreesWithZlibAtEveryLengthAndStart) {
  std::mt19937 rng(17);
  std::string bytes(5000, '\0');
  for (char& c : bytes) c = static_cast<char>(rng());
  EXPECT_EQ(par2::PortableCrc32(0, "123456789", 9), 0xCBF43926u);
  // Length 0 must hand the seed back, 7 to 9 lie around a whole eight bytes, and 4997 from start 3
  // ends exactly at the buffer's 5000th byte.
  for (std::size_t len : {0u, 1u, 7u, 8u, 9u, 63u, 1000u, 4997u}) {
    for (std::size_t at : {0u, 1u, 3u}) {
      // A random seed checks that a checksum can be continued from any state, not just begun at 0.
      const std::uint32_t seed = static_cast<std::uint32_t>(rng());
      ASSERT_EQ(par2::PortableCrc32(seed, bytes.data() + at, len), par2::Crc32(seed, bytes.data() + at, len))
          << "length " << len << " at " << at;
    }
  }
}

}  // namespace
}  // namespace fendrill::test
