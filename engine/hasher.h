// Message digests of byte streams: SHA-256 for the checksum file, MD5 for
// recovery data. The platform's own implementation does the work (libcrypto
// on Linux, bcrypt on Windows); every caller sees the same digests.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace fendrill {

enum class DigestKind { kSha256, kMd5 };

class Hasher {
 public:
  explicit Hasher(DigestKind kind);
  ~Hasher();
  Hasher(const Hasher&) = delete;
  Hasher& operator=(const Hasher&) = delete;

  void Update(const void* bytes, std::size_t length);
  // The digest's raw bytes (32 for SHA-256, 16 for MD5). The hasher then
  // starts over, as if just made.
  std::string Finish();
  // As Finish, in lowercase hex.
  std::string FinishHex();

  // The digest of `bytes` at once.
  static std::string Digest(DigestKind kind, const std::string& bytes);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Lowercase hex of raw bytes.
std::string HexOf(const std::string& raw);

}  // namespace fendrill
