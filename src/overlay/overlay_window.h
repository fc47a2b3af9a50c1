#pragma once
// Showing and hiding the overlay window, with a still image of the display under it
// when no compositing manager can make it see-through.
#include <string_view>

#include "core/result.h"
#include "platform/app.h"

namespace nw::overlay {

inline constexpr std::string_view OVERLAY_LABEL = "overlay";

platform::WindowSettings overlay_window_settings();
Result<void> show_overlay(platform::AppHandle app);
Result<void> hide_overlay(platform::AppHandle app);

}  // namespace nw::overlay
