// How a piece set is named and what its small files hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace fendrill {

// "<title>.<NNN>": three digits at least, four and more past 999.
std::string PieceName(const std::string& title, std::uint64_t number);
// "<title>.duv": holds the source name, stored as EncodeStoredName says,
// and nothing else.
std::string NameFileName(const std::string& title);
// "<title>.bat": the command line that rejoins the pieces on Windows.
std::string SelfMergeFileName(const std::string& title);
// "<title>.sha256": each piece's SHA-256 in sha256sum's format.
std::string ManifestFileName(const std::string& title);
// Whether `name` is piece number `*number` of `title` in its one written
// form ("t.007", not "t.7" or "t.0007").
bool IsPieceNameOf(const std::string& name, const std::string& title, std::uint64_t* number = nullptr);

// The longest line the Windows command interpreter takes.
inline constexpr std::size_t kLongestCommandLine = 8191;

// The pieces folder's name for a source name: the name followed by "子文件".
std::string PiecesFolderName(const std::string& sourceName);

// A name stored in a piece set's name file: its GBK bytes when it has a GBK
// form that reads back as the same name, otherwise the UTF-8 byte-order mark
// followed by the name's bytes as they are.
std::string EncodeStoredName(const std::string& utf8);
// A stored name back to UTF-8, the writer's rule inverted: after the mark,
// the bytes as they are. Unmarked bytes come from older writers: UTF-8 only
// when they are valid UTF-8 holding a character GBK cannot encode and are
// not also common Chinese text in GBK, else GBK; bytes that are neither are
// returned as they are (IsUsableName refuses them).
std::string DecodeStoredName(const std::string& bytes);
// Whether a name file's bytes carry the UTF-8 mark: the name is then exactly
// what the writer was given, never a path.
bool IsMarkedStoredName(const std::string& bytes);
// Whether a decoded name can be proposed: not longer than a file name may
// be, not blank, valid UTF-8, and free of control and invisible format
// characters.
bool IsUsableName(const std::string& utf8);
bool IsValidUtf8(const std::string& bytes);

// Whether the command interpreter can be handed the name inside double
// quotes: no quote and no control character.
bool IsBatchSafeName(const std::string& utf8);

// The self-merge line for pieces 1..count of `title`, joined into
// `sourceName`, in stored-name bytes, with no line end:
//   copy "t.001"/b+"t.002"/b "source"
// Percent signs are doubled. Empty when a name is not batch safe.
std::optional<std::string> SelfMergeLine(const std::string& title, std::uint64_t count,
                                         const std::string& sourceName);

}  // namespace fendrill
