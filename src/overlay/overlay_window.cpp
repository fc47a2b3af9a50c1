#include "overlay/overlay_window.h"

#include <memory>

#include "overlay/overlay_monitors.h"
#include "platform/capture.h"

namespace nw::overlay {

platform::WindowSettings overlay_window_settings() {
  platform::WindowSettings settings;
  settings.label = std::string(OVERLAY_LABEL);
  settings.page = "index.html?window_id=overlay";
  settings.always_on_top = true;
  settings.resizable = false;
  settings.transparent = true;
  settings.decorations = false;
  return settings;
}

Result<std::shared_ptr<const platform::RgbaImage>> show_overlay(platform::AppHandle app) {
  // Without a compositing manager a transparent window is drawn black, and on Wayland the
  // screen cannot be read once the overlay covers it: show the overlay over a still image of
  // the display instead, and capture from that image. Over the live screen the grab is for the
  // magnifier only: once the overlay shows, the screen holds its dimming.
  const auto backdrop = platform::overlay_backdrop();
  if (backdrop != platform::OverlayBackdrop::Live) {
    // Where the display server can hold the still (X11, one window over every monitor), nothing
    // of it passes through this process: the magnifier reads its few pixels from it too (no
    // picture in memory is answered).
    if (auto held = platform::capture_hold_still()) {
      platform::capture_set_held_still(held);
      (void)platform::window_set_held_backdrop(app, OVERLAY_LABEL, held);
      if (auto shown = platform::window_show(app, OVERLAY_LABEL); !shown) return shown.error();
      return std::shared_ptr<const platform::RgbaImage>();
    }
  }
  auto still = platform::capture_main_display();
  if (!still && backdrop == platform::OverlayBackdrop::StillRequired) return still.error();
  std::shared_ptr<const platform::RgbaImage> image;
  if (still) image = std::make_shared<const platform::RgbaImage>(std::move(still).value());
  if (image && backdrop != platform::OverlayBackdrop::Live) {
    platform::capture_set_still_image(image);
    set_overlay_backdrops(app, image);
  }
  // The first monitor's window last: it takes the keyboard focus.
  if (auto others = show_other_overlay_windows(app); !others) return others.error();
  if (auto shown = platform::window_show(app, OVERLAY_LABEL); !shown) return shown.error();
  return image;
}

Result<void> hide_overlay(platform::AppHandle app) {
  hide_other_overlay_windows(app);
  auto hidden = platform::window_hide(app, OVERLAY_LABEL);
  platform::capture_set_still_image(nullptr);
  platform::capture_set_held_still(nullptr);
  set_overlay_backdrops(app, nullptr);
  return hidden;
}

}  // namespace nw::overlay
