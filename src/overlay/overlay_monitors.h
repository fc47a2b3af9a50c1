#pragma once
// Where a window cannot place itself (Wayland), the overlay is a full-screen window on each
// monitor: OVERLAY_LABEL on the first, "overlay-2", "overlay-3" ... on the others. Each loads the
// overlay page with its monitor's number, lays the page out over the whole covered area and shows
// its monitor's part of it, so that a selection is in the covered area's points whichever window
// it was made in. Elsewhere (X11) the one window spans every monitor and none of this is used.
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/result.h"
#include "platform/app.h"
#include "platform/capture.h"

namespace nw::overlay {

// The label of the window on monitor number `monitor` (0 is OVERLAY_LABEL).
std::string overlay_label_for(size_t monitor);

// Makes a window, hidden, for each of `source`'s monitors that has none (its page starts loading).
Result<void> make_monitor_windows(platform::AppHandle app, const platform::CaptureSource& source);

// Makes the windows that are missing and puts each full screen on its monitor; windows of
// monitors gone since are hidden and stay hidden.
Result<void> cover_each_monitor(platform::AppHandle app, const platform::CaptureSource& source);

// How many windows the overlay shows: the monitors cover_each_monitor covered, else one.
size_t overlay_window_count();

// Sets each shown window's backdrop to its monitor's part of `still` (a picture of the whole
// covered area), or clears every backdrop for nullptr.
void set_overlay_backdrops(platform::AppHandle app, const std::shared_ptr<const platform::RgbaImage>& still);

// Shows the other monitors' windows (the first is shown by the caller, last, to take the focus),
// or hides every one of them.
Result<void> show_other_overlay_windows(platform::AppHandle app);
void hide_other_overlay_windows(platform::AppHandle app);

inline constexpr const char* SELECTION_EVENT = "overlay_selection";

// The `share_overlay_selection` command: the page of monitor `monitor`'s window shows `selection`
// (the covered area's points; nullopt: none), and the other windows' pages are told (event
// SELECTION_EVENT, {monitor, rect}) to show it too, each its part, as one selection over every
// monitor. Nothing while the overlay is not open.
Result<nlohmann::json> share_selection(platform::AppHandle app, int monitor,
                                       const std::optional<platform::CaptureRect>& selection);

}  // namespace nw::overlay
