#pragma once
// The kind of desktop session: it decides how the screen is read and how the global shortcut
// is bound. X11 sessions read the root window and grab keys; Wayland sessions go through the
// desktop's portals, since a Wayland compositor lets no client read the screen or the keyboard.
#include <string_view>

namespace nw::platform {

enum class Session { X11, Wayland };

struct SessionHints {
  bool wayland_display = false;     // GDK's display speaks Wayland
  std::string_view wayland_socket;  // WAYLAND_DISPLAY
  std::string_view session_type;    // XDG_SESSION_TYPE
};

// A Wayland display, or an X11 display with a Wayland compositor behind it (XWayland), is a
// Wayland session: there the X11 key grab sees no key press and the root window reads black.
Session session_from(const SessionHints& hints);

// The session of GDK's default display and of the environment.
Session current_session();

}  // namespace nw::platform
