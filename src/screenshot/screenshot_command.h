#pragma once
#include <filesystem>
#include <nlohmann/json.hpp>

#include "core/result.h"
#include "platform/app.h"
#include "screenshot/selection_coords.h"

namespace nw::screenshot {

// Main thread: a new file in the screenshot folder is listed and every window hears of it with
// `on_screenshot` (the main page opens it ready to generate).
Result<void> announce_screenshot(platform::AppHandle app, const std::filesystem::path& path);

// The `screenshot` command: while the overlay is shown, captures the rectangle into a new
// file, closes the overlay and tells every window the file's path with `on_screenshot`.
Result<nlohmann::json> screenshot(platform::AppHandle app, const SelectionCoords& coords);

// "Capture the last region again": the rectangle of the last capture, taken from the screen
// without the overlay (the main window hidden meanwhile) into a new file, announced like a
// capture. While the overlay is open the region is shown there instead, held for the user to
// capture or change. Not on the main thread.
Result<nlohmann::json> capture_last_region(platform::AppHandle app);

}  // namespace nw::screenshot
