// What the engine and CLI tests share: a fresh folder on the real file
// system, and recorders for the three interfaces.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_service.h"
#include "interfaces.h"
#include "merge.h"
#include "watched_files.h"
#include "progress_display.h"
#include "wording.h"

namespace fendrill::test {

namespace fs = std::filesystem;

// A fresh temporary folder, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  // A fresh folder inside `parent` rather than the temporary folder.
  explicit TempDir(const fs::path& parent);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }
  // The full path of `name` in the folder, in UTF-8 as the engine takes it.
  std::string operator/(const std::string& name) const;

 private:
  fs::path path_;
};

// A path from its UTF-8 bytes and back: on Windows the narrow forms of
// std::filesystem are the ANSI code page, which loses most names.
fs::path PathOf(const std::string& utf8);
inline const fs::path& PathOf(const fs::path& path) { return path; }
// `name` inside `folder`, joined with the platform's separator.
std::string JoinedPath(const std::string& folder, const std::string& name);
std::string Utf8Of(const fs::path& path);

// Deterministic, non-repeating bytes so that a misplaced byte shows.
std::string PatternBytes(std::uint64_t size, std::uint32_t seed = 1);
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
std::vector<std::string> ListFolder(const std::string& path);  // sorted names
// A new, empty file at `path` (replacing one there), open for writing
// through the real file service.
std::unique_ptr<OpenFile> NewFileForWriting(const std::string& path);

// Everything the engine said, in order, one line per call; its reports and
// questions worded as both front ends word them.
// Its progress is the engine's value rendered on a display, as the window and
// the terminal render it.
struct Recorder : ProgressDisplay, ProgressSink, Prompter, Reporter, OperationLog {
  ProgressRendering rendering;
  void Update(const Progress& now) override { rendering.Render(*this, now); }
  std::vector<Report> reports;  // every Tell and Conclude, as values
  void Tell(const Report& r) override {
    reports.push_back(r);
    Notify(Words(r));
  }
  void Conclude(const Report& r) override {
    reports.push_back(r);
    Inform(Words(r), Caption());
  }
  bool Ask(const Question& q) override { return AskOkCancel(Words(q), Caption()); }

  std::vector<std::string> events;
  std::vector<std::string> notified;
  std::vector<std::string> informed;
  std::vector<std::pair<std::string, std::string>> records;
  std::vector<std::string> questions;
  bool answerOk = true;
  std::uint64_t repaints = 0;

  void Show() override { events.push_back("Show"); }
  void Hide() override { events.push_back("Hide"); }
  void SetText(const std::string& t) override { events.push_back("SetText " + t); }
  void SetRange(std::uint64_t u) override { events.push_back("SetRange " + std::to_string(u)); }
  void SetPos(std::uint64_t p) override { events.push_back("SetPos " + std::to_string(p)); }
  void Repaint() override { ++repaints; }
  std::vector<std::pair<std::uint64_t, std::uint64_t>> bytes;  // SetBytes calls
  void SetBytes(std::uint64_t done, std::uint64_t total) override { bytes.emplace_back(done, total); }
  void Notify(const std::string& t) override {
    notified.push_back(t);
    events.push_back("Notify " + t);
  }
  void Inform(const std::string& t, const std::string& caption) override {
    informed.push_back(t);
    events.push_back("Inform " + t + " | " + caption);
  }
  bool AskOkCancel(const std::string& t, const std::string& caption) override {
    questions.push_back(t);
    events.push_back("Ask " + t + " | " + caption);
    return answerOk;
  }
  void Append(const std::string& time, const std::string& d) override {
    records.emplace_back(time, d);
    events.push_back("Append " + d);
  }
};

// Writes pieces title.001... with the given lengths into `dir`; returns their
// bytes joined. Piece k holds pattern bytes of seed firstSeed + k - 1.
std::string MakeSet(const TempDir& dir, const std::string& title, const std::vector<std::uint64_t>& lengths,
                    std::uint32_t firstSeed = 7);

// A discovery sink that shows nothing and keeps the chosen piece.
struct HoldingSink : DiscoverySink {
  std::unique_ptr<OpenFile> firstPiece;
  void TakeFirstPiece(std::unique_ptr<OpenFile> piece) override { firstPiece = std::move(piece); }
  void ShowPath(const std::string&) override {}
  void ShowCount(std::uint64_t) override {}
  void ShowTotal(std::uint64_t) override {}
  void ShowProposedName(const std::string&) override {}
};

// A fake file that passes everything to a real one but its platform handle
// (so the fast copy is never taken); fakes override only what they change.
class ForwardingFile : public OpenFile {
 public:
  explicit ForwardingFile(std::unique_ptr<OpenFile> f) : f_(std::move(f)) {}
  std::size_t Read(std::span<char> b) override { return f_->Read(b); }
  void Write(std::span<const char> b) override { f_->Write(b); }
  std::uint64_t Length() const override { return f_->Length(); }
  void Rewind() override { f_->Rewind(); }
  const std::string& FullPath() const override { return f_->FullPath(); }
  std::size_t ReadAt(std::uint64_t offset, std::span<char> b) override { return f_->ReadAt(offset, b); }
  void WriteAt(std::uint64_t offset, std::span<const char> b) override { f_->WriteAt(offset, b); }
  std::unique_ptr<OpenFile> Duplicate() const override { return f_->Duplicate(); }
  std::optional<FileIdentity> Identity() const override { return f_->Identity(); }
  std::optional<unsigned> Permissions() const override { return f_->Permissions(); }

 protected:
  OpenFile& inner() const { return *f_; }

 private:
  std::unique_ptr<OpenFile> f_;
};

// Names parameterised tests by what their case prints (its PrintTo), kept to
// letters, digits and single underscores: readable, and the same on every run.
std::string ReadableTestName(const std::string& printed);
struct PrintedName {
  template <typename T>
  std::string operator()(const ::testing::TestParamInfo<T>& info) const {
    return ReadableTestName(::testing::PrintToString(info.param));
  }
};

}  // namespace fendrill::test
