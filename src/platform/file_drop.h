#pragma once
// What a drag of files over the main window offers, and when it is dropped, apart from the
// toolkit. The toolkit hands the drag's file list when it arrives (as the drag enters, since the
// page is told the drag's types then; on a fast drop it may come after the drop) and says when
// the drag is dropped; each dropped drag's files are answered once, when both are known.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace nw::platform {

class FileDropNotes {
 public:
  // A drag, compared only. The toolkit keeps the drag noted alive, so another drag never has
  // its address while it is noted.
  using Drag = const void*;
  // What a drag's list names: files of this computer, and addresses that are not (not fetched).
  struct Offer {
    std::vector<std::filesystem::path> files;
    std::vector<std::string> addresses;
    bool operator==(const Offer&) const = default;
  };

  // The list of `drag` arrived: what to take in now when the drag was dropped before.
  std::optional<Offer> listed(Drag drag, Offer offer);
  // `drag` was dropped: what it offers when its list has come, else nothing until it comes.
  std::optional<Offer> dropped(Drag drag);
  // The drag noted, if any (the toolkit holds it while it is noted).
  Drag noted() const { return drag_; }

 private:
  void note(Drag drag);

  Drag drag_ = nullptr;
  std::optional<Offer> offer_;  // the noted drag's list, once it came
  bool dropped_ = false;
};

}  // namespace nw::platform
