#pragma once
// The X11 back end of shortcut.h, picked at run time in an X11 session.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "platform/shortcut.h"

namespace nw::platform::x11 {

Result<bool> shortcut_is_registered(std::string_view accelerator);
Result<void> shortcut_register(std::string_view accelerator, std::function<void()> handler);
uint32_t shortcut_event_time();
ShortcutBinding shortcut_binding(std::string_view accelerator);

}  // namespace nw::platform::x11
