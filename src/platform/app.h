#pragma once
// The application handle: the back end's access to windows (by label) and to
// the pages' event service. Every function may be called from any thread; the
// work itself always runs on the main thread (queries wait for its answer).
#include <chrono>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "platform/image.h"

namespace nw::platform {

class HeldStill;  // capture.h

struct Shell;  // owned by the windowing backend

struct AppHandle {
  Shell* shell = nullptr;
};

struct WindowSettings {
  std::string label;
  std::string page;  // path and query below the application's own scheme, e.g. "index.html?window_id=overlay"
  bool always_on_top = false;
  bool resizable = true;
  bool transparent = false;
  bool decorations = true;
};

// A place on the screen, in points of the global screen space.
struct Point {
  int32_t x = 0;
  int32_t y = 0;
};

// Where the pointer is, or nothing where the display does not tell (Wayland). Main thread only.
std::optional<Point> pointer_position();

// The error text when no monitor can be found for a window or a capture.
inline constexpr std::string_view kNoMonitorFound = "No monitor found!";

bool window_exists(AppHandle app, std::string_view label);
Result<void> window_create(AppHandle app, const WindowSettings& settings);
Result<bool> window_is_visible(AppHandle app, std::string_view label);
Result<void> window_show(AppHandle app, std::string_view label);
Result<void> window_hide(AppHandle app, std::string_view label);
// Lets a hidden window's page paint its first frame before the window is first shown: where the
// display allows (X11), the window is shown outside the screen, unmanaged (it takes no focus),
// until its page has drawn a frame, at most for `limit`. It counts as hidden meanwhile, and any
// other call on the window ends the paint first. Elsewhere it does nothing.
Result<void> window_paint_unseen(AppHandle app, std::string_view label, std::chrono::milliseconds limit);
// Hides the window and, where the screen is then read without a compositing manager (X11),
// returns once what it covered is on screen again: its frame gone and each window it exposed
// repainted and quiet for `quiet`; at most after `limit`. Elsewhere it only hides.
Result<void> window_hide_uncovering(AppHandle app, std::string_view label, std::chrono::milliseconds quiet,
                                    std::chrono::milliseconds limit);
// Gives the window the keyboard focus (with the time of the current input event where known).
Result<void> window_focus(AppHandle app, std::string_view label);
// Keeps the window above every other window, panels and docks included.
Result<void> window_set_topmost(AppHandle app, std::string_view label);
Result<void> window_set_position(AppHandle app, std::string_view label, int32_t x, int32_t y);
Result<void> window_set_size(AppHandle app, std::string_view label, int32_t width, int32_t height);
// Covers the display's monitor number `monitor` (its place in the display's list, as
// CaptureSource::monitors has them where windows cannot place themselves) with the window, sized to
// it first so that its page is laid out at that size: how a window covers an output on Wayland.
Result<void> window_set_fullscreen(AppHandle app, std::string_view label, size_t monitor);

// Paints `image` (device pixels of the window's monitor) under the window's page, or nothing when null.
Result<void> window_set_backdrop(AppHandle app, std::string_view label, const std::shared_ptr<const RgbaImage>& image);
// The same with a still the display server holds.
Result<void> window_set_held_backdrop(AppHandle app, std::string_view label,
                                      const std::shared_ptr<const HeldStill>& still);

// Sends an event with a JSON payload to the pages of all windows. The payload is serialised
// once, here; text that is not valid UTF-8 (a path, say) arrives with U+FFFD in its place.
Result<void> emit_to_all(AppHandle app, std::string_view event, const nlohmann::json& payload);

}  // namespace nw::platform
