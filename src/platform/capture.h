#pragma once
// Screen capture of a rectangle of the screen the overlay covers: on X11 every monitor (the
// root window), on Wayland the main display (the one holding the global point (0, 0)).
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/result.h"
#include "platform/image.h"

// cairo's surface, as cairo itself declares it.
typedef struct _cairo_surface cairo_surface_t;  // NOLINT(bugprone-reserved-identifier): cairo's name

namespace nw::platform {

// A still of the whole covered area that the display server holds (X11: a pixmap the server
// copied from the root window): drawn under the overlay's page without its pixels passing through
// this process, and read a rectangle at a time for a capture. At 4K a still in this process's
// memory cost a screen's worth of pixels read, converted twice and sent back before the overlay
// could show.
class HeldStill {
 public:
  virtual ~HeldStill() = default;
  virtual uint32_t width() const = 0;  // device pixels
  virtual uint32_t height() const = 0;
  // The rectangle of device pixels at (x, y), which must lie inside the still. Any thread.
  virtual Result<RgbaImage> read(uint32_t x, uint32_t y, uint32_t width, uint32_t height) const = 0;
  // Starts copying the whole still into this process (on the capture worker), for the reads after:
  // when a selection ends, the display server is busy drawing the overlay's last frames (and a
  // compositing manager composing them), and a read there waited behind that work. Reads before
  // the copy is made ask the server as before; a capture asked for after this call comes after the
  // copy (the capture worker runs one job at a time). Later calls do nothing. Any thread.
  virtual void read_ahead() const {}
  // A new cairo surface showing the still on the shell's display. Main thread.
  virtual cairo_surface_t* new_surface() const = 0;
};

// A rectangle in points (logical pixels) relative to the covered area's top-left corner.
struct CaptureRect {
  int32_t left = 0;
  int32_t top = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

// A monitor's area in the global screen space, in points, and its points-to-pixels factor.
struct MonitorGeometry {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t scale = 1;
};

// Where a capture takes its pixels from: the main display and, while the overlay shows a
// still image of it, that image. Read on the main thread, used on any thread, so that a
// capture needs nothing more from the main thread once it starts.
struct CaptureSource {
  // The area the overlay covers, in points: the bounding box of every monitor (X11) or the
  // main display (Wayland). Its scale is the largest of the monitors'.
  MonitorGeometry monitor;
  // The monitors inside it, in points relative to the covered area's top-left corner.
  std::vector<MonitorGeometry> monitors;
  // Whether a compositing manager runs (it shows the overlay's last paint a few frames late).
  bool composited = false;
  std::shared_ptr<const RgbaImage> still;
  std::shared_ptr<const HeldStill> held = nullptr;  // in place of `still`, where the server holds it
  // Device pixels per point of a capture where that is not the monitor's whole scale: a desktop
  // scaled by a fraction (1.5) draws windows at the next whole scale (2) and shows them smaller,
  // and the still then holds 1.5 pixels per point. 0: the monitor's scale.
  double pixel_scale = 0;
};

// Whether captures from `source` are cut from a still of the screen rather than read from it.
inline bool has_still(const CaptureSource& source) { return source.still != nullptr || source.held != nullptr; }

// Device pixels per point of a capture from `source`: what the readout counts and the file records.
inline double capture_scale(const CaptureSource& source) {
  return source.pixel_scale > 0 ? source.pixel_scale : double(source.monitor.scale);
}

// The current source. Main thread only.
Result<CaptureSource> capture_source();

// Clips `rect` to the source's display, converts it to device pixels and captures just that
// area, from the still image when the source has one. Any thread.
Result<RgbaImage> capture_rect(const CaptureSource& source, const CaptureRect& rect);

// capture_rect from the current source, read on the main thread (from any thread).
Result<RgbaImage> capture_main_display_rect(const CaptureRect& rect);

// Whether a compositing manager runs. Without one a transparent window shows as black
// and is captured as black, so the overlay is shown over a still image instead.
bool screen_is_composited();

// The whole covered area (every monitor on X11) in device pixels.
Result<RgbaImage> capture_main_display();

// A top-level window's frame (decorations included), in points relative to the covered
// area's top-left corner.
struct WindowFrame {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// The other programs' top-level windows that are on screen, topmost first (X11:
// _NET_CLIENT_LIST_STACKING with _NET_FRAME_EXTENTS); this process's own windows are left
// out. Empty where windows cannot be known (Wayland). Main thread only.
std::vector<WindowFrame> window_frames();

// While a still image is set, captures cut from it instead of the live screen (nullptr
// clears it). Called on the main thread when the overlay opens and closes.
void capture_set_still_image(std::shared_ptr<const RgbaImage> image);

// A still of the covered area held by the display server, where the session's server can hold
// one (else nullptr, and capture_main_display gives the still). Main thread.
std::shared_ptr<const HeldStill> capture_hold_still();

// While a held still is set, captures cut from it (nullptr clears it). Main thread.
void capture_set_held_still(const std::shared_ptr<const HeldStill>& still);

// What the selection overlay is drawn over.
enum class OverlayBackdrop {
  Live,             // a see-through window over the live screen, which is captured afterwards
  StillIfPossible,  // a still image of the display; without one the window shows black
  StillRequired,    // a still image, and no overlay without one: the screen cannot be read later
};
OverlayBackdrop overlay_backdrop();

}  // namespace nw::platform
