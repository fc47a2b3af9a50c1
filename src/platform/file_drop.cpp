#include "platform/file_drop.h"

#include <utility>

namespace nw::platform {

void FileDropNotes::note(Drag drag) {
  if (drag == drag_) return;
  // Another drag: what the one before offered is not what is dropped now.
  drag_ = drag;
  offer_.reset();
  dropped_ = false;
}

std::optional<FileDropNotes::Offer> FileDropNotes::listed(Drag drag, Offer offer) {
  note(drag);
  if (!dropped_) {
    offer_ = std::move(offer);
    return std::nullopt;
  }
  drag_ = nullptr;
  dropped_ = false;
  return offer;
}

std::optional<FileDropNotes::Offer> FileDropNotes::dropped(Drag drag) {
  note(drag);
  if (!offer_) {
    dropped_ = true;
    return std::nullopt;
  }
  auto offer = std::move(*offer_);
  drag_ = nullptr;
  offer_.reset();
  return offer;
}

}  // namespace nw::platform
