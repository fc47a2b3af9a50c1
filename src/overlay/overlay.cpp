#include "overlay/overlay.h"

#include <cstdio>
#include <string>

#include "overlay/overlay_window.h"
#include "platform/shortcut.h"

namespace nw::overlay {

namespace {

constexpr std::string_view kMain = "main";

// The main window steps aside and the overlay comes up with the keyboard focus.
Result<void> open_overlay(platform::AppHandle app) {
  if (auto hidden = platform::window_hide(app, kMain); !hidden) return hidden;
  if (auto shown = show_overlay(app); !shown) return shown;
  return platform::window_focus(app, OVERLAY_LABEL);
}

// First use: main hidden, overlay created over the main display and focused.
Result<void> create_overlay(platform::AppHandle app) {
  if (auto hidden = platform::window_hide(app, kMain); !hidden) return hidden;
  if (auto created = platform::window_create(app, overlay_window_settings()); !created) return created;
  if (auto topmost = platform::window_set_topmost(app, OVERLAY_LABEL); !topmost) return topmost;
  (void)platform::window_set_position(app, OVERLAY_LABEL, 0, 0);  // a failure keeps the default place
  auto monitor = platform::window_current_monitor(app, OVERLAY_LABEL);
  if (!monitor) return fail(std::string(platform::kNoMonitorFound));
  (void)platform::window_set_size(app, OVERLAY_LABEL, monitor->width, monitor->height);
  if (auto shown = show_overlay(app); !shown) return shown;
  if (auto focused = platform::window_focus(app, OVERLAY_LABEL); !focused) {
    // Not fatal: the overlay works without the focus, only the keys wait for a click.
    std::printf("Error: %s\n", focused.error().message.c_str());
    std::fflush(stdout);
  }
  return {};
}

}  // namespace

Result<void> register_shortcut(platform::AppHandle app) {
  auto registered = platform::shortcut_is_registered(SHORTCUT_ACCELERATOR);
  if (!registered) return registered.error();
  if (*registered) return {};
  return platform::shortcut_register(SHORTCUT_ACCELERATOR, [app] {
    if (auto toggled = toggle_overlay_window(app); !toggled) {
      std::fprintf(stderr, "Unable to toggle the overlay: %s\n", toggled.error().message.c_str());
    }
  });
}

bool overlay_is_shown(platform::AppHandle app) {
  if (!platform::window_exists(app, OVERLAY_LABEL)) return false;
  auto visible = platform::window_is_visible(app, OVERLAY_LABEL);
  return visible && *visible;
}

Result<void> close_overlay(platform::AppHandle app) {
  if (auto shown = platform::window_show(app, kMain); !shown) return shown;
  if (!platform::window_exists(app, OVERLAY_LABEL)) return {};
  return hide_overlay(app);
}

Result<void> toggle_overlay_window(platform::AppHandle app) {
  if (!platform::window_exists(app, kMain)) return fail("no window labelled main");
  if (!platform::window_exists(app, OVERLAY_LABEL)) return create_overlay(app);
  return overlay_is_shown(app) ? close_overlay(app) : open_overlay(app);
}

Result<nlohmann::json> stop_screenshot(platform::AppHandle app) {
  if (auto toggled = toggle_overlay_window(app); !toggled) return toggled.error();
  return nlohmann::json(nullptr);
}

}  // namespace nw::overlay
