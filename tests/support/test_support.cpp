/*
 * Gives the tests real files to work on: temporary folders, repeatable contents, sets of pieces
 * and path conversions. Paths travel between the helpers as UTF-8 strings; PathOf turns them into
 * filesystem paths and Utf8Of turns results back. MakeSet builds on PatternBytes and WriteFile and
 * returns the joined bytes, ready to compare with a merged file.
 */
#include "test_support.h"

#if defined(_WIN32)
#include <windows.h>
#endif

#include "native_file_service.h"
#include "piece_set.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace fendrill::test {

TempDir::TempDir() : TempDir(fs::temp_directory_path()) {}

// path_ is set only once create_directory has really made the folder, so the destructor deletes
// nothing that was there before. A taken name uses up one of the 100 attempts; a missing parent
// throws at once.
TempDir::TempDir(const fs::path& parent) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "fendrill-test-%08llx", static_cast<unsigned long long>(rng() & 0xffffffffULL));
    // create_directory is false for a name that is already taken.
    if (fs::create_directory(parent / name)) {
      path_ = parent / name;
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary folder in " + parent.string());
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests may leave folders without write permission behind.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  // The iterator enters a folder only on the following increment, so access granted in the body
  // comes in time for listing and removing what is inside.
  for (auto it = fs::recursive_directory_iterator(path_, ec); it != fs::recursive_directory_iterator(); ++it) {
    if (it->is_directory(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(path_, ec);
}

std::string TempDir::operator/(const std::string& name) const {
  return Utf8Of((path_ / PathOf(name)).make_preferred());
}

std::string JoinedPath(const std::string& folder, const std::string& name) {
  return Utf8Of((PathOf(folder) / PathOf(name)).make_preferred());
}

std::string PatternBytes(std::uint64_t size, std::uint32_t seed) {
  std::string out(size, '\0');
  std::mt19937 rng(seed);
  // The standard fixes the output of mt19937, so a seed gives the same bytes on every platform.
  for (auto& c : out) c = static_cast<char>(rng() & 0xFF);
  return out;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream f(PathOf(path), std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(PathOf(path), std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string MakeSet(const TempDir& dir, const std::string& title, const std::vector<std::uint64_t>& lengths,
                    std::uint32_t firstSeed) {
  std::string joined;
  for (std::size_t k = 0; k < lengths.size(); ++k) {
    // Lengths {10, 4} with firstSeed 7 give piece 1 ten bytes of seed 7 and piece 2 four bytes of
    // seed 8, 14 bytes joined.
    std::string bytes = PatternBytes(lengths[k], firstSeed + static_cast<std::uint32_t>(k));
    WriteFile(dir / PieceName(title, k + 1), bytes);
    joined += bytes;
  }
  return joined;
}

std::unique_ptr<OpenFile> NewFileForWriting(const std::string& path) {
  fs::remove(PathOf(path));
#if defined(_WIN32)
  // As a shell opens a redirected standard stream: others may read it.
  const HANDLE h = ::CreateFileW(fs::absolute(PathOf(path)).c_str(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                 nullptr);
  if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot make " + path);
  return win32::WrapHandle(h, Utf8Of(fs::absolute(PathOf(path))), true);
#endif
  NativeFileService files;
  // Made absolute because a bare name such as out.bin has an empty parent path, which leaves no
  // folder to open.
  const fs::path full = fs::absolute(PathOf(path));
  return files.OpenFolder(Utf8Of(full.parent_path()))->CreateNew(Utf8Of(full.filename()), Utf8Of(full), 0644);
}

fs::path PathOf(const std::string& utf8) {
  return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string Utf8Of(const fs::path& path) {
  const std::u8string u8 = path.u8string();
  return std::string(reinterpret_cast<const char*>(u8.data()), u8.size());
}

// "(a, 10)" becomes "a_10": the bracket is dropped while name is empty, the comma gives an
// underscore, the space adds no second one, and the trailing one is trimmed. Bytes of non-ASCII
// characters count as separators too.
std::string ReadableTestName(const std::string& printed) {
  std::string name;
  for (const char c : printed) {
    const auto u = static_cast<unsigned char>(c);
    if ((u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z')) {
      name += c;
    } else if (!name.empty() && name.back() != '_') {
      name += '_';
    }
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  return name.empty() ? "none" : name;
}

std::vector<std::string> ListFolder(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(PathOf(path))) names.push_back(Utf8Of(e.path().filename()));
  // Directory iteration has no defined order; sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace fendrill::test
