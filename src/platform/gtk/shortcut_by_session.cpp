// Picks the shortcut back end by session: a key grab on X11, the GlobalShortcuts portal on Wayland.
#include "platform/portal/shortcut_portal.h"
#include "platform/session.h"
#include "platform/shortcut.h"
#include "platform/x11/shortcut_x11.h"

namespace nw::platform {

namespace {
bool wayland() { return current_session() == Session::Wayland; }
}  // namespace

Result<bool> shortcut_is_registered(std::string_view accelerator) {
  return wayland() ? portal::shortcut_is_registered(accelerator) : x11::shortcut_is_registered(accelerator);
}

Result<void> shortcut_register(std::string_view accelerator, std::function<void()> handler, const ShortcutInfo& info) {
  if (wayland()) return portal::shortcut_register(accelerator, std::move(handler), info);
  return x11::shortcut_register(accelerator, std::move(handler));
}

// The portal reports no key press time that a window could use to take the focus.
uint32_t shortcut_event_time() { return wayland() ? 0 : x11::shortcut_event_time(); }

Result<std::string> shortcut_display_text(std::string_view accelerator) {
  if (wayland()) {
    // What the desktop bound, where it said so; else the accelerator as written for users.
    if (std::string bound = portal::shortcut_trigger_description(accelerator); !bound.empty()) return bound;
  }
  return x11::shortcut_display_text(accelerator);
}

}  // namespace nw::platform
