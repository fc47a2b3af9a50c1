#include "platform/file_drop.h"

#include <utility>

namespace nw::platform {

void FileDropNotes::note(Drag drag) {
  if (drag == drag_) return;
  // Another drag: what the one before offered is not what is dropped now.
  drag_ = drag;
  files_.reset();
  dropped_ = false;
}

std::optional<FileDropNotes::Files> FileDropNotes::listed(Drag drag, Files files) {
  note(drag);
  if (!dropped_) {
    files_ = std::move(files);
    return std::nullopt;
  }
  drag_ = nullptr;
  dropped_ = false;
  return files;
}

std::optional<FileDropNotes::Files> FileDropNotes::dropped(Drag drag) {
  note(drag);
  if (!files_) {
    dropped_ = true;
    return std::nullopt;
  }
  auto files = std::move(*files_);
  drag_ = nullptr;
  files_.reset();
  return files;
}

}  // namespace nw::platform
