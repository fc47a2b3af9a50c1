#pragma once
// What the overlay page needs to know of the screen under it, sent to it (event `overlay_layout`)
// each time the overlay is shown.
#include <nlohmann/json.hpp>

#include "core/result.h"
#include "platform/app.h"
#include "platform/capture.h"

namespace nw::overlay {

// {"monitors": [{x, y, width, height, scale}], "windows": [{x, y, width, height}] (topmost
// first), "adjust": bool, "still": bool}: positions in points relative to the covered area's
// top-left corner.
nlohmann::json layout_json(const platform::CaptureSource& source, const std::vector<platform::WindowFrame>& windows,
                           bool adjust);

inline constexpr const char* LAYOUT_EVENT = "overlay_layout";

// The layout of `source`, with the windows on screen now and the adjust setting, and
// "window_per_monitor": whether the overlay is a window on each monitor (the page of the window
// on monitor N shows that monitor's part of the covered area), else one over all. Main thread.
nlohmann::json read_overlay_layout(const platform::CaptureSource& source);

// Tells the pages `layout`. A page still loading misses it, and asks (`get_overlay_layout`).
Result<void> send_overlay_layout(platform::AppHandle app, const nlohmann::json& layout);

}  // namespace nw::overlay
