#pragma once
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>

#include "core/result.h"
#include "platform/app.h"
#include "platform/capture.h"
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

// "Capture screen": the monitor under the pointer (the first one where the pointer cannot be
// read), taken like the last region. Not on the main thread.
Result<nlohmann::json> capture_monitor_under_pointer(platform::AppHandle app);

// The monitor of `source` that holds `pointer` (global points), relative to the covered area;
// the first monitor when none does or the pointer is unknown.
platform::CaptureRect monitor_under(const platform::CaptureSource& source, std::optional<platform::Point> pointer);

}  // namespace nw::screenshot
