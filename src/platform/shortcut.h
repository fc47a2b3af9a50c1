#pragma once
// System-wide keyboard shortcuts.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace nw::platform {

// How a desktop that binds shortcuts itself (the GlobalShortcuts portal) names the shortcut
// to the user; the X11 back end does not use it.
struct ShortcutInfo {
  std::string_view id;
  std::string_view description;
  // What the user can do where the desktop binds no shortcut for us; ends the error text.
  std::string_view fallback;
  // Runs on the main thread when the binding changes after the registration returned: a desktop
  // that binds it later (after asking the user), binds another key, or refuses it.
  std::function<void()> binding_changed;
};

// What the desktop has bound to the shortcut, for telling the user.
struct ShortcutBinding {
  enum class State {
    Binding,  // asked; the desktop has not answered yet
    Bound,    // `keys` press it
    Unbound,  // nothing presses it: not registered, refused, or bound to no key
  };
  State state = State::Unbound;
  std::string keys;  // Bound: as this desktop names them, e.g. "Super+Ctrl+A"

  bool operator==(const ShortcutBinding&) const = default;
};

// Accelerators are written "Command+Ctrl+a": modifiers joined by '+', then the key.
// Command is the platform's logo key (Super on X11).
Result<bool> shortcut_is_registered(std::string_view accelerator);
// What presses the registered `accelerator` now: on X11 the accelerator itself as users read it
// ("Super+Ctrl+A"); on a desktop that binds the shortcut itself (the GlobalShortcuts portal), the
// trigger it reports having bound.
ShortcutBinding shortcut_binding(std::string_view accelerator);
// `handler` runs on the main thread each time the shortcut is pressed. Called on the main thread.
Result<void> shortcut_register(std::string_view accelerator, std::function<void()> handler,
                               const ShortcutInfo& info = {});
// Server time of the key press that ran the current handler (0 when unknown), so a window
// shown by the handler may take the focus with the event's own time.
uint32_t shortcut_event_time();

}  // namespace nw::platform
