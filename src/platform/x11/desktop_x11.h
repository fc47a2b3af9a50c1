#pragma once
// The X11 desktop: the root window read directly, keys grabbed on it, RandR monitors and the
// window manager's client list.
#include <memory>

#include "platform/desktop.h"

namespace nw::platform::x11 {

std::unique_ptr<Desktop> make_desktop();

}  // namespace nw::platform::x11
