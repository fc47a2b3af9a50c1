#pragma once
// The Wayland desktop: the Screenshot and GlobalShortcuts portals; the compositor keeps the
// other programs' windows and the screen's pixels to itself.
#include <memory>

#include "platform/desktop.h"

namespace nw::platform::portal {

std::unique_ptr<Desktop> make_desktop();

}  // namespace nw::platform::portal
