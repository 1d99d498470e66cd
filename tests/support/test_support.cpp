#include "test_support.h"

#include <unistd.h>

#include "piece_set.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace fendrill::test {

TempDir::TempDir() : TempDir(fs::temp_directory_path()) {}

TempDir::TempDir(const fs::path& parent) {
  std::string tmpl = (parent / "fendrill-test-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests may leave folders without write permission behind.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  for (auto it = fs::recursive_directory_iterator(path_, ec); it != fs::recursive_directory_iterator(); ++it) {
    if (it->is_directory(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(path_, ec);
}

std::string PatternBytes(std::uint64_t size, std::uint32_t seed) {
  std::string out(size, '\0');
  std::mt19937 rng(seed);
  for (auto& c : out) c = static_cast<char>(rng() & 0xFF);
  return out;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string MakeSet(const TempDir& dir, const std::string& title, const std::vector<std::uint64_t>& lengths,
                    std::uint32_t firstSeed) {
  std::string joined;
  for (std::size_t k = 0; k < lengths.size(); ++k) {
    std::string bytes = PatternBytes(lengths[k], firstSeed + static_cast<std::uint32_t>(k));
    WriteFile(dir / PieceName(title, k + 1), bytes);
    joined += bytes;
  }
  return joined;
}

std::unique_ptr<OpenFile> NewFileForWriting(const std::string& path) {
  fs::remove(path);
  PosixFileService files;
  const fs::path full = fs::absolute(path);
  return files.OpenFolder(full.parent_path().string())->CreateNew(full.filename().string(), full.string(), 0644);
}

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
  for (const auto& e : fs::directory_iterator(path)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace fendrill::test
