#pragma once
// The capture shortcut and the selection overlay window.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/result.h"
#include "platform/app.h"
#include "platform/capture.h"

namespace nw::overlay {

inline constexpr std::string_view SHORTCUT_ACCELERATOR = "Command+Ctrl+a";
// The fixed answer of `get_screenshot_shortcut`; users are shown shortcut_binding_json()'s keys.
inline constexpr std::string_view SHORTCUT_LABEL = "Command+Control+A";
// How desktops that bind the shortcut themselves list it.
inline constexpr std::string_view SHORTCUT_ID = "capture-region";
inline constexpr std::string_view SHORTCUT_DESCRIPTION = "Capture a screen region";
// What the user does where the desktop binds no shortcut for applications.
inline constexpr std::string_view SHORTCUT_FALLBACK =
    "bind the command \"notewick --capture\" to a key (for instance Super+Ctrl+A) in the desktop's keyboard "
    "settings";

// What presses the capture shortcut, for the page: {"state": "bound", "keys": "Super+Ctrl+A"} (the
// keys as the desktop names them), {"state": "binding"} while the desktop has yet to answer, or
// {"state": "none"}. The `get_shortcut_binding` command answers it; the `shortcut_binding` event
// brings each later change to every page.
nlohmann::json shortcut_binding_json();
inline constexpr std::string_view SHORTCUT_BINDING_EVENT = "shortcut_binding";

// Everything below runs on the main thread: callers on a worker wrap each piece of window
// work in one platform::run_on_main block, so that no state changes between its steps.

// Registers the capture shortcut; each press toggles the overlay.
Result<void> register_shortcut(platform::AppHandle app);

// Creates the overlay window hidden, over every monitor (or one on each, overlay_monitors.h), with
// its page loading (nothing when it exists).
Result<void> make_overlay_window(platform::AppHandle app);

// make_overlay_window, then, where one window covers every monitor (X11), its page painted once out
// of sight and without the focus (platform::window_paint_unseen). Done soon after start-up, so that
// the first show costs what a later one does: at 4K a page's first frame took 250-300 ms.
Result<void> prepare_overlay(platform::AppHandle app);

// Creates the overlay on first use, else shows or hides it; the main window goes the other way.
// It opens for a region (a drag, or a click for a window).
Result<void> toggle_overlay_window(platform::AppHandle app);

// What the overlay is opened for: a region dragged (or a window clicked), or a window only ("Capture
// window": the page highlights the window under the pointer and a click takes it).
enum class OverlayPurpose { Region, Window };

// Opens the overlay for `purpose` (creating it on first use); an overlay open already turns to
// `purpose` and stays open.
Result<void> open_overlay_for(platform::AppHandle app, OverlayPurpose purpose);

// Whether the overlay exists and is visible.
bool overlay_is_shown(platform::AppHandle app);

// What the open overlay covers, as read when it opened (the display's layout and, over a still,
// the still); an error when it is not open.
Result<platform::CaptureSource> covered_source(platform::AppHandle app);

// The `get_overlay_layout` command: the layout the open overlay's page was sent as it showed, or
// null when it is not open. A page still loading then missed the event.
Result<nlohmann::json> shown_overlay_layout(platform::AppHandle app);

// Device pixels the magnifier shows on each side of the one under the pointer.
inline constexpr int MAGNIFIER_RADIUS = 7;

// The `overlay_pixels` command: the pixels around the point (`x`, `y`) (the page's points) of the
// picture the open overlay was shown over (overlay_sample.h), or null when there is none.
Result<nlohmann::json> sample_under(platform::AppHandle app, double x, double y);

// When the overlay is open, shows `region` (in the page's points, as a capture's corners are) in
// it as a selection held for adjusting, which Enter captures and Escape cancels, and answers
// true; false when the overlay is not open. A page still loading finds it in the layout it asks for.
Result<bool> hold_in_overlay(platform::AppHandle app, const platform::CaptureRect& region);

// Hides the overlay (when it exists) and shows the main window.
Result<void> close_overlay(platform::AppHandle app);

// The `stop_screenshot` command: toggles the overlay (it also opens it when hidden).
Result<nlohmann::json> stop_screenshot(platform::AppHandle app);

}  // namespace nw::overlay
