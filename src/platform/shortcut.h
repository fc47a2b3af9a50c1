#pragma once
// System-wide keyboard shortcuts.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace nw::platform {

// Accelerators are written "Command+Ctrl+a": modifiers joined by '+', then the key.
// Command is the platform's logo key (Super on X11).
Result<bool> shortcut_is_registered(std::string_view accelerator);
// The accelerator as this desktop names it to users, e.g. "Super+Ctrl+A".
Result<std::string> shortcut_display_text(std::string_view accelerator);
// `handler` runs on the main thread each time the shortcut is pressed.
Result<void> shortcut_register(std::string_view accelerator, std::function<void()> handler);
// Server time of the key press that ran the current handler (0 when unknown), so a window
// shown by the handler may take the focus with the event's own time.
uint32_t shortcut_event_time();

}  // namespace nw::platform
