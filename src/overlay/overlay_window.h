#pragma once
// Showing and hiding the overlay window, with a still image of the display under it
// when no compositing manager can make it see-through.
#include <memory>
#include <string_view>

#include "core/result.h"
#include "platform/app.h"
#include "platform/image.h"

namespace nw::overlay {

inline constexpr std::string_view OVERLAY_LABEL = "overlay";

platform::WindowSettings overlay_window_settings();
// Shows the overlay and answers the picture of the screen under it for the magnifier: the still
// it is drawn over, else (over the live screen) one grab taken before it showed; nullptr when
// there is none.
Result<std::shared_ptr<const platform::RgbaImage>> show_overlay(platform::AppHandle app);
Result<void> hide_overlay(platform::AppHandle app);

}  // namespace nw::overlay
