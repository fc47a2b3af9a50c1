#pragma once
// KDE Plasma's shortcut daemon, asked what it gave our shortcut. KDE's GlobalShortcuts portal
// (5.27) answers BindShortcuts with the trigger it was asked for as the trigger bound even where
// kglobalaccel gave the shortcut no key, because another shortcut holds it (KWin's own "Activate
// Window Demanding Attention" is Meta+Ctrl+A); kglobalaccel, which presses it, knows.
#include <gio/gio.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nw::platform::portal {

// The keys kglobalaccel has active for `id` in an answer of its component's allShortcutInfos
// (a(ssssssaiai): names, then the active keys, then the defaults; 0 is no key); nullopt when the
// answer is of another type or lists no such shortcut.
std::optional<std::vector<int>> kglobalaccel_active_keys(GVariant* infos, std::string_view id);

// A Qt key code as KDE names it to users ("Meta+Ctrl+A", "Alt+F12"); "" for a key with no plain
// name here (the caller keeps the desktop's own text then).
std::string qt_key_text(int key);

// Asks kglobalaccel, without starting it, for the active keys of shortcut `id` of `component`;
// `answer` runs on the calling thread's main context with them, or nullopt when there is no
// kglobalaccel or it does not know the component (then another desktop binds the shortcut).
void ask_kglobalaccel(GDBusConnection* bus, std::string_view component, std::string_view id,
                      std::function<void(std::optional<std::vector<int>>)> answer);

}  // namespace nw::platform::portal
