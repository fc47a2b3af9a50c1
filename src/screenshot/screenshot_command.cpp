#include "screenshot/screenshot_command.h"

#include <chrono>
#include <thread>

#include "overlay/overlay.h"
#include "overlay/overlay_window.h"
#include "screenshot/capture_screen.h"
#include "screenshot/screenshot_path.h"

namespace nw::screenshot {

namespace {
constexpr std::chrono::milliseconds kCompositorSettle{100};
}

Result<nlohmann::json> screenshot(platform::AppHandle app, const SelectionCoords& coords) {
  // A request that arrives after the overlay closed (a second end timer, say) does nothing.
  if (!platform::window_exists(app, overlay::OVERLAY_LABEL)) return nlohmann::json(nullptr);
  auto visible = platform::window_is_visible(app, overlay::OVERLAY_LABEL);
  if (!visible) return visible.error();
  if (!*visible) return nlohmann::json(nullptr);

  // A compositing manager shows the overlay's last paint (the selection rectangle going
  // away) a few frames late; the capture must not see it.
  // A selection cut from a still needs no wait.
  if (platform::overlay_backdrop() == platform::OverlayBackdrop::Live) std::this_thread::sleep_for(kCompositorSettle);

  auto path = get_screenshot_path();
  if (!path) return path.error();
  // On a failed capture the overlay stays open, so the user can select again or press Escape.
  auto written = capture_screen(coords, *path);
  if (!written) return written.error();
  if (auto toggled = overlay::toggle_overlay_window(app); !toggled) return toggled.error();
  // An empty rectangle writes no file, so there is no screenshot to announce.
  if (*written) {
    if (auto sent = platform::emit_to_all(app, "on_screenshot", nlohmann::json(path->string()).dump(
                                                                     -1, ' ', false, nlohmann::json::error_handler_t::replace));
        !sent) {
      return sent.error();
    }
  }
  return nlohmann::json(nullptr);
}

}  // namespace nw::screenshot
