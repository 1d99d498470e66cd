// The PAR2 2.0 file format: packet layout, the input slices' constants and
// the file ID.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "checksums.h"

namespace fendrill::par2 {

inline constexpr std::size_t kHeaderSize = 64;
inline constexpr std::string_view kMagic{"PAR2\0PKT", 8};
inline constexpr std::string_view kTypeMain{"PAR 2.0\0Main\0\0\0\0", 16};
inline constexpr std::string_view kTypeFileDesc{"PAR 2.0\0FileDesc", 16};
inline constexpr std::string_view kTypeIfsc{"PAR 2.0\0IFSC\0\0\0\0", 16};
inline constexpr std::string_view kTypeRecovery{"PAR 2.0\0RecvSlic", 16};
inline constexpr std::string_view kTypeCreator{"PAR 2.0\0Creator\0", 16};

// The format numbers input slices with the constants 2^n for the n below
// 65535 that share no factor with it: 32768 of them, so no set holds more
// input slices.
inline constexpr std::uint32_t kMostInputSlices = 32768;
// The log base n of input slice `index` (< kMostInputSlices).
std::uint16_t SliceLogBase(std::uint32_t index);
// 2^n in the field.
std::uint16_t SliceConstant(std::uint32_t index);

// The bytes of the first 16 KiB of a file take part in its ID.
inline constexpr std::uint64_t kHeadBytes = 16 * 1024;
Md5Digest FileId(const Md5Digest& head, std::uint64_t length, const std::string& name);

// File IDs in the main packet are sorted as 16-byte little-endian numbers.
bool FileIdLess(const Md5Digest& a, const Md5Digest& b);

void PutU32(std::string& out, std::uint32_t v);
void PutU64(std::string& out, std::uint64_t v);
std::uint32_t GetU32(const char* p);
std::uint64_t GetU64(const char* p);
inline void PutDigest(std::string& out, const Md5Digest& d) { out.append(reinterpret_cast<const char*>(d.data()), 16); }
Md5Digest GetDigest(const char* p);

// A whole packet: header (its MD5 over set ID, type and body) and `body`,
// which must already be a multiple of 4 long.
std::string MakePacket(const Md5Digest& setId, std::string_view type, const std::string& body);

// Pads to a multiple of 4 with zero bytes.
std::string PadTo4(std::string s);

inline std::uint64_t SlicesOf(std::uint64_t length, std::uint64_t sliceSize) {
  return length / sliceSize + (length % sliceSize ? 1 : 0);
}

}  // namespace fendrill::par2
