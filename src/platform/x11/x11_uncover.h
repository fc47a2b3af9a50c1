#pragma once
// Waiting for what a hidden window uncovered to be drawn again, on a screen without a compositing
// manager: there the X server asks each exposed window to repaint, and nothing else tells when it has.
#include <X11/Xlib.h>
#include <gdk/gdk.h>

#include <chrono>
#include <vector>

#include "platform/x11/x11_connection.h"

namespace nw::platform::x11 {

struct UncoverWatch {
  DisplayPtr display;         // empty: nothing to wait for
  Window frame = None;        // the window's top-level frame (its own window without a manager)
  int damage_event = 0;       // the DAMAGE extension's first event code
  std::vector<Window> below;  // the windows under the frame, each with Expose and DAMAGE selected
};

// Starts watching, before the window with `xid` hides: its frame, and every window under it
// that it overlaps (frames and their children, a few levels deep). The watch is empty when the
// window is not on screen or the server cannot report drawing.
UncoverWatch watch_uncovering(Window xid);
UncoverWatch watch_uncovering(GdkWindow* window);

// After the hide: returns once the frame has gone and every window it exposed has drawn and then
// stayed quiet for `quiet`, or after `limit`. Returns at once for an empty watch or when no window
// was exposed (the server paints the root's own background itself).
void wait_until_uncovered(UncoverWatch& watch, std::chrono::milliseconds quiet, std::chrono::milliseconds limit);

}  // namespace nw::platform::x11
