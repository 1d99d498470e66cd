/*
 * Builds the one-shot digest and the hex forms on top of Update and Finish.
 */
#include "hasher.h"

namespace fendrill {

std::string HexOf(const std::string& raw) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(raw.size() * 2);
  // Unsigned, so c >> 4 stays within 0 to 15: 0xAF gives "a", then "f".
  for (unsigned char c : raw) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

std::string Hasher::FinishHex() { return HexOf(Finish()); }

std::string Hasher::Digest(DigestKind kind, const std::string& bytes) {
  Hasher h(kind);
  h.Update(bytes.data(), bytes.size());
  return h.Finish();
}

}  // namespace fendrill
