#include "platform/portal/desktop_portal.h"

#include <algorithm>
#include <thread>

#include "platform/portal/capture_portal.h"
#include "platform/portal/shortcut_portal.h"

namespace nw::platform::portal {

namespace {

// The compositor keeps every window's pixels, but the portal's still is read from the frame it
// last drew: taken at once after the main window hid (on GNOME the portal answers in a few
// milliseconds), the still showed the main window. A client learns of no frame without a surface
// of its own on screen, so once the compositor has the hide (the shell's round trip after it) a
// few frames' time is given, within the limit.
class Recomposing final : public UncoverWait {
 public:
  void wait(std::chrono::milliseconds, std::chrono::milliseconds limit) override {
    std::this_thread::sleep_for(std::min(limit, kFrames));
  }

 private:
  static constexpr std::chrono::milliseconds kFrames{50};  // three at 60 Hz
};

class PortalDesktop final : public Desktop {
 public:
  Result<CaptureSource> capture_source() override { return portal::capture_source(); }
  Result<RgbaImage> capture_rect(const CaptureSource& source, const CaptureRect& rect) override {
    return portal::capture_rect(source, rect);
  }
  Result<RgbaImage> capture_main_display() override { return portal::capture_main_display(); }
  void set_still_image(std::shared_ptr<const RgbaImage> image) override {
    portal::capture_set_still_image(std::move(image));
  }
  // Every Wayland compositor composites.
  bool screen_is_composited() override { return true; }
  // The screen can be read only through the portal, whose still would show the overlay once it
  // is open, and an overlay with nothing under it lets the user select nothing.
  OverlayBackdrop overlay_backdrop() override { return OverlayBackdrop::StillRequired; }
  // The compositor keeps other programs' windows to itself.
  std::vector<WindowFrame> window_frames() override { return {}; }

  // A window cannot place itself: full screen is how it covers its output.
  OverlayCover overlay_cover() override { return OverlayCover::FullScreen; }
  // The portal's still has the output's own pixels, which may be a fractional multiple of the
  // window's; the compositor's buffers are client memory, and GTK always double-buffers there.
  StillDrawing still_drawing() override { return StillDrawing{.stretch_to_window = true, .held_by_server = false}; }
  std::unique_ptr<UncoverWait> watch_uncovering(GdkWindow*) override { return std::make_unique<Recomposing>(); }

  Result<bool> shortcut_is_registered(std::string_view accelerator) override {
    return portal::shortcut_is_registered(accelerator);
  }
  Result<void> shortcut_register(std::string_view accelerator, std::function<void()> handler,
                                 const ShortcutInfo& info) override {
    return portal::shortcut_register(accelerator, std::move(handler), info);
  }
  ShortcutBinding shortcut_binding(std::string_view accelerator) override {
    return portal::shortcut_binding(accelerator);
  }
  // The portal reports no key press time that a window could use to take the focus.
  uint32_t shortcut_event_time() override { return 0; }
};

}  // namespace

std::unique_ptr<Desktop> make_desktop() { return std::make_unique<PortalDesktop>(); }

}  // namespace nw::platform::portal
