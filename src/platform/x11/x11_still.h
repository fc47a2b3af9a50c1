#pragma once
// A still of the root window held by the X server: a pixmap the server copies the screen into, so
// that taking, drawing and cutting it never moves a screen's worth of pixels through this process.
#include <memory>

#include "platform/capture.h"

namespace nw::platform::x11 {

// Copies the whole root window (every window on it, as shown) into a new pixmap on GDK's display.
// Nothing when the display is not X11 or the server refuses. Main thread; the still may be
// released on any thread.
std::shared_ptr<const HeldStill> hold_root_still();

}  // namespace nw::platform::x11
