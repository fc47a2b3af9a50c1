#pragma once
// The Wayland back end of shortcut.h: the desktop binds the shortcut for us through
// org.freedesktop.portal.GlobalShortcuts and tells us when it fires.
#include <functional>
#include <string>
#include <string_view>

#include "platform/shortcut.h"

namespace nw::platform::portal {

Result<bool> shortcut_is_registered(std::string_view accelerator);
Result<void> shortcut_register(std::string_view accelerator, std::function<void()> handler, const ShortcutInfo& info);
ShortcutBinding shortcut_binding(std::string_view accelerator);

// The accelerator as the shortcuts specification writes a trigger: "Command+Ctrl+a" is "LOGO+CTRL+a".
std::string xdg_trigger(std::string_view accelerator);

}  // namespace nw::platform::portal
