#pragma once
// What the overlay page needs to know of the screen under it, sent to it (event `overlay_layout`)
// each time the overlay is shown.
#include <nlohmann/json.hpp>

#include "core/result.h"
#include "platform/app.h"
#include "platform/capture.h"

namespace nw::overlay {

// {"monitors": [{x, y, width, height, scale}], "windows": [{x, y, width, height}] (topmost
// first), "adjust": bool}: positions in points relative to the overlay's top-left corner.
nlohmann::json layout_json(const platform::CaptureSource& source, const std::vector<platform::WindowFrame>& windows,
                           bool adjust);

inline constexpr const char* LAYOUT_EVENT = "overlay_layout";

// Tells the pages the layout of `source`. Main thread.
Result<void> send_overlay_layout(platform::AppHandle app, const platform::CaptureSource& source);

}  // namespace nw::overlay
