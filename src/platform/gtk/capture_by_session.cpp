// Picks the capture back end by session: the root window on X11, the Screenshot portal on Wayland.
#include "platform/capture.h"
#include "platform/portal/capture_portal.h"
#include "platform/session.h"
#include "platform/x11/capture_x11.h"
#include "platform/x11/screen_x11.h"

namespace nw::platform {

namespace {
bool wayland() { return current_session() == Session::Wayland; }
}  // namespace

Result<CaptureSource> capture_source() { return wayland() ? portal::capture_source() : x11::capture_source(); }

Result<RgbaImage> capture_rect(const CaptureSource& source, const CaptureRect& rect) {
  return wayland() ? portal::capture_rect(source, rect) : x11::capture_rect(source, rect);
}

Result<RgbaImage> capture_main_display_rect(const CaptureRect& rect) {
  return wayland() ? portal::capture_main_display_rect(rect) : x11::capture_main_display_rect(rect);
}

// Every Wayland compositor composites.
bool screen_is_composited() { return wayland() || x11::screen_is_composited(); }

Result<RgbaImage> capture_main_display() {
  return wayland() ? portal::capture_main_display() : x11::capture_main_display();
}

void capture_set_still_image(std::shared_ptr<const RgbaImage> image) {
  if (wayland())
    portal::capture_set_still_image(std::move(image));
  else
    x11::capture_set_still_image(std::move(image));
}

// Wayland keeps other programs' windows to itself.
std::vector<WindowFrame> window_frames() { return wayland() ? std::vector<WindowFrame>{} : x11::query_window_frames(); }

// On Wayland the screen can be read only through the portal, whose still would show the overlay
// once it is open, and an overlay with nothing under it lets the user select nothing.
OverlayBackdrop overlay_backdrop() {
  if (wayland()) return OverlayBackdrop::StillRequired;
  return x11::screen_is_composited() ? OverlayBackdrop::Live : OverlayBackdrop::StillIfPossible;
}

}  // namespace nw::platform
