#pragma once
// The desktop's clipboard.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "platform/app.h"

namespace nw::platform {

// Puts `text` (UTF-8) on the clipboard that Ctrl+V pastes from. Any thread.
Result<void> copy_to_clipboard(AppHandle app, std::string_view text);

// What a paste of pictures finds on the clipboard: an image (as PNG bytes), else the local files
// of a file list (a file manager's Copy), else nothing.
struct ClipboardPictures {
  std::optional<std::string> png;
  std::vector<std::filesystem::path> files;
  // The list's addresses that name no file of this computer (not fetched: the user is told).
  std::vector<std::string> addresses;
};

// Reads the clipboard for pictures; waits for the clipboard's owner to answer, so never on the
// main thread.
Result<ClipboardPictures> read_clipboard_pictures(AppHandle app);

// Puts the picture in `file` on the clipboard as an image. Any thread.
Result<void> copy_image_to_clipboard(AppHandle app, const std::filesystem::path& file);

}  // namespace nw::platform
