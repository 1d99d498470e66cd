// The hasher against published digests (FIPS 180-2 and RFC 1321 test
// vectors, checked with sha256sum and md5sum): libcrypto's body on Linux and
// bcrypt's on Windows must both give exactly these.
#include "hasher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace fendrill {
namespace {

std::string AllBytesThreeTimes() {
  std::string bytes;
  for (int round = 0; round < 3; ++round)
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  return bytes;
}

struct Vector {
  const char* name;
  std::string input;
  const char* sha256;
  const char* md5;
};

const std::vector<Vector>& Vectors() {
  static const std::vector<Vector> vectors = {
      {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
       "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
       "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "message digest", "f7846f55cf23e14eebeab5b4e1550cad5b509e3348fbc4efa3a1413d393cb650",
       "f96b697d7cb7938d525a2f31aaf161d0"},
      {"alphabet", "abcdefghijklmnopqrstuvwxyz",
       "71c480df93d6ae2f1efad1447c66c9525e316218cf51fc8d9ed832f2daf18b73", "c3fcd3d76192e4007dfb496cca67e13b"},
      // 56 bytes: the padding spills into a second block.
      {"two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1", "8215ef0796a20bcaaae116d3876c664a"},
      {"every byte value", AllBytesThreeTimes(),
       "f3a25aa93aa2fbba28d79260535bbd6a5eb0fc1c24a8b0f04e12b484c1dfe363", "e6899eaaf06fd702f3ed3f988eb19362"},
      {"a million a", std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0",
       "7707d6ae4e027c70eea2a935c2296f21"},
  };
  return vectors;
}

TEST(Hasher, GivesThePublishedDigestsAtOnce) {
  for (const Vector& v : Vectors()) {
    EXPECT_EQ(HexOf(Hasher::Digest(DigestKind::kSha256, v.input)), v.sha256) << v.name;
    EXPECT_EQ(HexOf(Hasher::Digest(DigestKind::kMd5, v.input)), v.md5) << v.name;
  }
}

TEST(Hasher, RawDigestsHaveTheAlgorithmsLengths) {
  EXPECT_EQ(Hasher::Digest(DigestKind::kSha256, "abc").size(), 32u);
  EXPECT_EQ(Hasher::Digest(DigestKind::kMd5, "abc").size(), 16u);
  EXPECT_EQ(HexOf(std::string("\x00\x0f\xf0\xff", 4)), "000ff0ff");
}

TEST(Hasher, PiecesFedInUnevenChunksHashAsTheWhole) {
  // Chunk lengths that cross the 64-byte block edges in every way.
  const std::size_t chunks[] = {1, 3, 63, 64, 65, 127, 4096, 100000};
  for (const Vector& v : Vectors()) {
    for (std::size_t chunk : chunks) {
      Hasher sha(DigestKind::kSha256), md5(DigestKind::kMd5);
      for (std::size_t at = 0; at < v.input.size(); at += chunk) {
        const std::size_t n = std::min(chunk, v.input.size() - at);
        sha.Update(v.input.data() + at, n);
        md5.Update(v.input.data() + at, n);
      }
      EXPECT_EQ(sha.FinishHex(), v.sha256) << v.name << " in chunks of " << chunk;
      EXPECT_EQ(md5.FinishHex(), v.md5) << v.name << " in chunks of " << chunk;
    }
  }
}

TEST(Hasher, StartsOverAfterEachDigest) {
  Hasher h(DigestKind::kSha256);
  h.Update("ab", 2);
  h.Update(nullptr, 0);
  h.Update("c", 1);
  EXPECT_EQ(h.FinishHex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(h.FinishHex(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  h.Update("abc", 3);
  EXPECT_EQ(h.FinishHex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Hasher, ManyThreadsHashAtOnceWithoutSharingState) {
  // The hash pool hashes pieces on several threads; each hasher is its own.
  std::vector<std::thread> threads;
  std::vector<std::string> sha(16), md5(16);
  for (std::size_t t = 0; t < sha.size(); ++t) {
    threads.emplace_back([&, t] {
      const Vector& v = Vectors()[t % Vectors().size()];
      Hasher s(DigestKind::kSha256), m(DigestKind::kMd5);
      for (int round = 0; round < 3; ++round) {
        for (std::size_t at = 0; at < v.input.size(); at += 7) {
          const std::size_t n = std::min<std::size_t>(7, v.input.size() - at);
          s.Update(v.input.data() + at, n);
          m.Update(v.input.data() + at, n);
        }
        sha[t] = s.FinishHex();
        md5[t] = m.FinishHex();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (std::size_t t = 0; t < sha.size(); ++t) {
    const Vector& v = Vectors()[t % Vectors().size()];
    EXPECT_EQ(sha[t], v.sha256) << v.name;
    EXPECT_EQ(md5[t], v.md5) << v.name;
  }
}

}  // namespace
}  // namespace fendrill
