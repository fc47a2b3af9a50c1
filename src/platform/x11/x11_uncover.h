#pragma once
// Waiting for what a hidden window uncovered to be drawn again. Without a compositing manager the
// X server asks each exposed window to repaint, and nothing else tells when it has; with one, the
// manager paints the screen from the windows' kept pixels a frame or more after the hide.
#include <X11/Xlib.h>
#include <gdk/gdk.h>

#include <chrono>
#include <optional>
#include <vector>

#include "platform/image.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_region.h"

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

// On a composited screen: the screen's pixels where the window's frame is, read before the hide.
struct RecomposeWatch {
  PixelRect frame;  // root pixels, clipped to the root window
  RgbaImage before;
};

// Reads the frame of the window with `xid` (mapped, about to hide) off the screen; nothing when it
// is not on screen or cannot be read.
std::optional<RecomposeWatch> watch_recomposing(Window xid);
std::optional<RecomposeWatch> watch_recomposing(GdkWindow* window);

// After the hide: returns once the frame's area on screen differs from what it showed before and
// has then stayed the same for `quiet` (the compositing manager has shown the screen without the
// window, however many frames it took), or after `limit` (the area did not change: say the window
// was covered by another).
void wait_until_recomposed(const RecomposeWatch& watch, std::chrono::milliseconds quiet,
                           std::chrono::milliseconds limit);

}  // namespace nw::platform::x11
