#include "platform/x11/desktop_x11.h"

#include "platform/x11/capture_x11.h"
#include "platform/x11/screen_x11.h"
#include "platform/x11/shortcut_x11.h"
#include "platform/x11/x11_still.h"
#include "platform/x11/x11_uncover.h"

namespace nw::platform::x11 {

namespace {

class Uncovering final : public UncoverWait {
 public:
  explicit Uncovering(UncoverWatch watch) : watch_(std::move(watch)) {}
  void wait(std::chrono::milliseconds quiet, std::chrono::milliseconds limit) override {
    wait_until_uncovered(watch_, quiet, limit);
  }

 private:
  UncoverWatch watch_;
};

// With a compositing manager the windows keep their pixels and the manager repaints the screen
// from them, a frame or more after the hide.
class Recomposing final : public UncoverWait {
 public:
  explicit Recomposing(RecomposeWatch watch) : watch_(std::move(watch)) {}
  void wait(std::chrono::milliseconds quiet, std::chrono::milliseconds limit) override {
    wait_until_recomposed(watch_, quiet, limit);
  }

 private:
  RecomposeWatch watch_;
};

class X11Desktop final : public Desktop {
 public:
  Result<CaptureSource> capture_source() override { return x11::capture_source(); }
  Result<RgbaImage> capture_rect(const CaptureSource& source, const CaptureRect& rect) override {
    return x11::capture_rect(source, rect);
  }
  Result<RgbaImage> capture_main_display() override { return x11::capture_main_display(); }
  void set_still_image(std::shared_ptr<const RgbaImage> image) override {
    x11::capture_set_still_image(std::move(image));
  }
  std::shared_ptr<const HeldStill> hold_still() override { return x11::hold_root_still(); }
  void set_held_still(const std::shared_ptr<const HeldStill>& still) override { x11::capture_set_held_still(still); }
  bool screen_is_composited() override { return x11::screen_is_composited(); }
  // Without a compositing manager a transparent window shows (and is captured) black. With one the
  // overlay shows a still too, taken at the show: the capture is cut from it, so nothing waits for
  // the manager to show the overlay's last frames, and the pixels are those the user selected on.
  // The overlay is opaque over it, so the screen cannot be read once it shows: no still, no overlay.
  OverlayBackdrop overlay_backdrop() override { return OverlayBackdrop::StillRequired; }
  std::vector<WindowFrame> window_frames() override { return query_window_frames(); }

  // One window may span the root window (GTK 3 allows it on X11), covering every monitor.
  OverlayCover overlay_cover() override { return OverlayCover::SpanArea; }
  // The still is of root pixels, at the one scale of every monitor; the X server holds it.
  StillDrawing still_drawing() override {
    return StillDrawing{.stretch_to_window = false, .held_by_server = true, .opaque_window = true};
  }
  // A compositing manager keeps every window's pixels and repaints from them itself, which is
  // seen on screen; without one the server asks each uncovered window to draw again.
  std::unique_ptr<UncoverWait> watch_uncovering(GdkWindow* window) override {
    if (x11::screen_is_composited()) {
      auto watch = x11::watch_recomposing(window);
      if (!watch) return nullptr;
      return std::make_unique<Recomposing>(std::move(*watch));
    }
    UncoverWatch watch = x11::watch_uncovering(window);
    if (!watch.display) return nullptr;
    return std::make_unique<Uncovering>(std::move(watch));
  }

  Result<bool> shortcut_is_registered(std::string_view accelerator) override {
    return x11::shortcut_is_registered(accelerator);
  }
  Result<void> shortcut_register(std::string_view accelerator, std::function<void()> handler,
                                 const ShortcutInfo&) override {
    return x11::shortcut_register(accelerator, std::move(handler));
  }
  ShortcutBinding shortcut_binding(std::string_view accelerator) override { return x11::shortcut_binding(accelerator); }
  uint32_t shortcut_event_time() override { return x11::shortcut_event_time(); }
};

}  // namespace

std::unique_ptr<Desktop> make_desktop() { return std::make_unique<X11Desktop>(); }

}  // namespace nw::platform::x11
