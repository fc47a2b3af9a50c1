// The one place where the session picks the desktop back end.
#include <glib.h>

#include "platform/desktop.h"
#include "platform/portal/desktop_portal.h"
#include "platform/portal/host_registry.h"
#include "platform/portal/portal_request.h"
#include "platform/session.h"
#include "platform/x11/desktop_x11.h"

namespace nw::platform {

std::unique_ptr<Desktop> desktop_for_session() {
  if (current_session() == Session::Wayland) return portal::make_desktop();
  return x11::make_desktop();
}

WindowChrome window_chrome() {
  const char* current = g_getenv("XDG_CURRENT_DESKTOP");
  const char* session = g_getenv("XDG_SESSION_DESKTOP");
  if (!session || !*session) session = g_getenv("DESKTOP_SESSION");
  return window_chrome_for(current ? current : "", session ? session : "");
}

void introduce_app_to_desktop(std::string_view app_id) {
  // No display is open yet: the environment says what the session is.
  const char* socket = g_getenv("WAYLAND_DISPLAY");
  const char* type = g_getenv("XDG_SESSION_TYPE");
  if (session_from(SessionHints{false, socket ? socket : "", type ? type : ""}) != Session::Wayland) return;
  if (auto bus = portal::session_bus(); bus) portal::register_host_app(*bus, app_id);
}

}  // namespace nw::platform
