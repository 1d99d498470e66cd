#include "set_writer.h"

#include "paths.h"
#include "piece_set.h"

namespace fendrill {

std::unique_ptr<SetWriter> SetWriter::Open(FileService& files, const std::string& path, const std::string& title,
                                           std::optional<unsigned> mode, bool* made) {
  std::unique_ptr<Folder> folder = files.MakeFolder(path, made);
  if (!folder->LockForWriting()) return nullptr;
  auto writer = std::make_unique<SetWriter>(std::move(folder), mode);
  for (const auto& name : writer->folder().Names())
    if (IsHiddenPartOf(name, title)) writer->Remove(name);
  return writer;
}

SetWriter::SetWriter(std::unique_ptr<Folder> folder, std::optional<unsigned> mode)
    : folder_(std::move(folder)), mode_(mode) {}

SetWriter::~SetWriter() { Discard(); }

std::string SetWriter::Shown(const std::string& name) const { return JoinPath(folder_->ShownPath(), name); }

std::unique_ptr<OpenFile> SetWriter::Create(const std::string& name) {
  auto file = folder_->CreateNew(HiddenPartName(name), Shown(name), mode_);
  parts_.push_back(name);
  return file;
}

std::unique_ptr<OpenFile> SetWriter::OpenPart(const std::string& name) {
  Opened part = folder_->OpenRead(HiddenPartName(name));
  if (!part) throw FileError(Shown(name), part.error().fault(), part.error().nativeCode(), part.error().reason());
  return part;
}

void SetWriter::Remove(const std::string& name) { folder_->Remove(name); }

void SetWriter::PlaceAll() {
  while (!parts_.empty()) {
    const std::string name = parts_.front();
    folder_->Rename(HiddenPartName(name), name, Shown(name));
    parts_.erase(parts_.begin());
  }
}

void SetWriter::Discard() {
  for (const auto& name : parts_) {
    try {
      folder_->Remove(HiddenPartName(name));
    } catch (const FileError&) {
      // Already on the way out of an error; the part stays hidden.
    }
  }
  parts_.clear();
}

}  // namespace fendrill
