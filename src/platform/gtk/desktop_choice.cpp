// The one place where the session picks the desktop back end.
#include "platform/desktop.h"
#include "platform/portal/desktop_portal.h"
#include "platform/session.h"
#include "platform/x11/desktop_x11.h"

namespace nw::platform {

std::unique_ptr<Desktop> desktop_for_session() {
  if (current_session() == Session::Wayland) return portal::make_desktop();
  return x11::make_desktop();
}

}  // namespace nw::platform
