#pragma once
// The capture shortcut and the selection overlay window.
#include <nlohmann/json.hpp>
#include <string_view>

#include "core/result.h"
#include "platform/app.h"

namespace nw::overlay {

inline constexpr std::string_view SHORTCUT_ACCELERATOR = "Command+Ctrl+a";
inline constexpr std::string_view SHORTCUT_LABEL = "Command+Control+A";

// Everything below runs on the main thread: callers on a worker wrap each piece of window
// work in one platform::run_on_main block, so that no state changes between its steps.

// Registers the capture shortcut; each press toggles the overlay.
Result<void> register_shortcut(platform::AppHandle app);

// Creates the overlay on first use, else shows or hides it; the main window goes the other way.
Result<void> toggle_overlay_window(platform::AppHandle app);

// Whether the overlay exists and is visible.
bool overlay_is_shown(platform::AppHandle app);

// Hides the overlay (when it exists) and shows the main window.
Result<void> close_overlay(platform::AppHandle app);

// The `stop_screenshot` command: toggles the overlay (it also opens it when hidden).
Result<nlohmann::json> stop_screenshot(platform::AppHandle app);

}  // namespace nw::overlay
