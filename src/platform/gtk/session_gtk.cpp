// Session detection from GDK's display and the environment.
#include <gdk/gdk.h>
#include <gdk/gdkwayland.h>

#include <atomic>

#include "platform/session.h"

namespace nw::platform {

namespace {

std::string_view env_text(const char* name) {
  const char* value = g_getenv(name);
  return value ? std::string_view(value) : std::string_view();
}

// 0 while no display is open yet, else 1 + the Session of the open display (it never changes).
std::atomic<int> g_known_session{0};

}  // namespace

Session session_from(const SessionHints& hints) {
  if (hints.wayland_display || !hints.wayland_socket.empty() || hints.session_type == "wayland")
    return Session::Wayland;
  return Session::X11;
}

Session current_session() {
  if (const int known = g_known_session.load()) return Session(known - 1);
  GdkDisplay* display = gdk_display_get_default();
  const Session session = session_from(SessionHints{display != nullptr && GDK_IS_WAYLAND_DISPLAY(display),
                                                    env_text("WAYLAND_DISPLAY"), env_text("XDG_SESSION_TYPE")});
  if (display) g_known_session.store(int(session) + 1);
  return session;
}

}  // namespace nw::platform
