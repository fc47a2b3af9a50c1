#pragma once
// The desktop back end: everything the overlay and the screenshot flows need from the desktop
// session (reading the screen, a still of it, the global shortcut, the other programs' windows,
// how the overlay covers the screen and how its still is drawn). One back end serves a whole
// session; it is chosen once, at start-up (`use_desktop`), by the session (X11 or the Wayland
// portals). The free functions of capture.h and shortcut.h go to it.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "platform/capture.h"
#include "platform/desktop_look.h"
#include "platform/image.h"
#include "platform/shortcut.h"

// The shell toolkit's window (GDK's, as GDK itself declares it).
typedef struct _GdkWindow GdkWindow;

namespace nw::platform {

// How the overlay window covers the area captures come from.
enum class OverlayCover {
  SpanArea,    // placed and sized over the covered area (every monitor), as X11 allows
  FullScreen,  // full screen on its output, where a window cannot place itself (Wayland)
};

// How the overlay's window draws a still of the screen under its page.
struct StillDrawing {
  // The still is stretched over the window (it may hold a fractional multiple of its pixels),
  // rather than drawn in device pixels at the window's scale.
  bool stretch_to_window = false;
  // The still is handed to the display server once and the window draws its frames in place
  // over it, without a back buffer per frame.
  bool held_by_server = false;
  // The still always covers the whole window, so the window has no alpha channel: a compositing
  // manager then copies the screen-sized window at each frame instead of blending it over the
  // screen (at 4K that blend held up the window manager's focus and the page's frames).
  bool opaque_window = false;
};

// Started before a window hides; `wait` returns once what the window covered is on screen again.
class UncoverWait {
 public:
  virtual ~UncoverWait() = default;
  virtual void wait(std::chrono::milliseconds quiet, std::chrono::milliseconds limit) = 0;
};

class Desktop {
 public:
  virtual ~Desktop() = default;

  // Capture (capture.h documents each).
  virtual Result<CaptureSource> capture_source() = 0;  // main thread
  virtual Result<RgbaImage> capture_rect(const CaptureSource& source, const CaptureRect& rect) = 0;
  virtual Result<RgbaImage> capture_main_display() = 0;  // the still: the whole covered area
  virtual void set_still_image(std::shared_ptr<const RgbaImage> image) = 0;
  // A still the display server holds, where it can (main thread); set for captures like the image.
  virtual std::shared_ptr<const HeldStill> hold_still() { return nullptr; }
  virtual void set_held_still(const std::shared_ptr<const HeldStill>& /*still*/) {}
  virtual bool screen_is_composited() = 0;
  virtual OverlayBackdrop overlay_backdrop() = 0;
  virtual std::vector<WindowFrame> window_frames() = 0;  // main thread

  // The overlay's window.
  virtual OverlayCover overlay_cover() = 0;
  virtual StillDrawing still_drawing() = 0;
  // Watches what `window` (mapped, about to hide) covers; nullptr when nothing need be waited for.
  // Main thread.
  virtual std::unique_ptr<UncoverWait> watch_uncovering(GdkWindow* window) = 0;

  // The global shortcut (shortcut.h documents each).
  virtual Result<bool> shortcut_is_registered(std::string_view accelerator) = 0;
  virtual Result<void> shortcut_register(std::string_view accelerator, std::function<void()> handler,
                                         const ShortcutInfo& info) = 0;
  virtual ShortcutBinding shortcut_binding(std::string_view accelerator) = 0;
  virtual uint32_t shortcut_event_time() = 0;
};

// The session's back end: the one given to use_desktop, else the one for the session of GDK's
// display, chosen at the first call and kept. Any thread once chosen.
Desktop& desktop();

// Makes `chosen` the back end for the rest of the process (the shell at start-up, a test with a
// fake). Main thread, before any worker uses the desktop.
void use_desktop(std::unique_ptr<Desktop> chosen);

// The back end for the session of GDK's display and the environment (session.h).
std::unique_ptr<Desktop> desktop_for_session();

// Who draws the main window's title bar on this desktop (desktop_look.h), from the environment.
WindowChrome window_chrome();

// Tells the desktop which application this is (`app_id`, its launcher's name), where it asks:
// the portals of a Wayland session. Called first thing, before GDK opens the display, since the
// portal takes it only ahead of every other portal call of the process's bus connection.
void introduce_app_to_desktop(std::string_view app_id);

}  // namespace nw::platform
