/*
 * Runs the overlay as numbered windows, one per monitor, where number 0 is also the window used
 * alone. Windows are made on demand and afterwards only hidden, so two counts are kept: how many
 * the overlay covers now and how many were ever made. cover_each_monitor sets the first, which
 * stays 1 until then, so it has to run before backdrops are set or the other windows shown. Hiding
 * goes by the second count, to reach windows whose monitor has gone.
 */
#include "overlay/overlay_monitors.h"

#include <algorithm>

#include "overlay/overlay_window.h"

namespace nw::overlay {

namespace {

// The monitors the shown overlay covers, one window each; 1 where one window spans them.
size_t g_covered_monitors = 1;
// Windows made so far (they are kept, hidden, when their monitor goes).
size_t g_made_windows = 1;

platform::WindowSettings settings_for(size_t monitor) {
  platform::WindowSettings settings = overlay_window_settings();
  settings.label = overlay_label_for(monitor);
  // Appended with "&", so the page address must already carry a query. The page's number counts
  // from 0 while the label's suffix is one higher: monitor 1 gets "&monitor=1" and a label ending
  // in "-2".
  settings.page += "&monitor=" + std::to_string(monitor);
  return settings;
}

Result<void> make_window_for(platform::AppHandle app, size_t monitor) {
  const std::string label = overlay_label_for(monitor);
  if (platform::window_exists(app, label)) return {};
  if (auto created = platform::window_create(app, settings_for(monitor)); !created) return created;
  return platform::window_set_topmost(app, label);
}

}  // namespace

std::string overlay_label_for(size_t monitor) {
  return monitor == 0 ? std::string(OVERLAY_LABEL) : std::string(OVERLAY_LABEL) + "-" + std::to_string(monitor + 1);
}

Result<void> make_monitor_windows(platform::AppHandle app, const platform::CaptureSource& source) {
  // With no monitors listed the count is still 1, so the first window gets made.
  const size_t count = std::max<size_t>(source.monitors.size(), 1);
  for (size_t monitor = 0; monitor < count; ++monitor) {
    if (auto made = make_window_for(app, monitor); !made) return made;
  }
  // Never lowered: after three monitors shrink to one it stays 3, and the loops that hide windows
  // still reach numbers 1 and 2.
  g_made_windows = std::max(g_made_windows, count);
  return {};
}

Result<void> cover_each_monitor(platform::AppHandle app, const platform::CaptureSource& source) {
  if (auto made = make_monitor_windows(app, source); !made) return made;
  const size_t count = std::max<size_t>(source.monitors.size(), 1);
  for (size_t monitor = 0; monitor < count; ++monitor)
    (void)platform::window_set_fullscreen(app, overlay_label_for(monitor), monitor);
  // With three windows made and two monitors left, this hides number 2. Failures are ignored here
  // and for full screen, so one window cannot hold up the rest.
  for (size_t gone = count; gone < g_made_windows; ++gone) (void)platform::window_hide(app, overlay_label_for(gone));
  g_covered_monitors = count;
  return {};
}

size_t overlay_window_count() { return g_covered_monitors; }

void set_overlay_backdrops(platform::AppHandle app, const std::shared_ptr<const platform::RgbaImage>& still) {
  if (!still || g_covered_monitors < 2) {
    // One window over the whole area: the still as it is, without a copy.
    (void)platform::window_set_backdrop(app, OVERLAY_LABEL, still);
    // Goes up to the windows made, not those covered, so that a hidden window does not keep an old
    // picture.
    for (size_t monitor = 1; monitor < g_made_windows; ++monitor)
      (void)platform::window_set_backdrop(app, overlay_label_for(monitor), nullptr);
    return;
  }
  // The source now cuts from the still, each monitor's part in device pixels as a capture of it
  // would be: the windows show exactly what a selection over them captures.
  auto source = platform::capture_source();
  for (size_t monitor = 0; monitor < g_covered_monitors; ++monitor) {
    // Stays null when the source cannot be read, no longer lists this monitor or the cut fails;
    // the window's backdrop is then cleared.
    std::shared_ptr<const platform::RgbaImage> part;
    if (source && monitor < source->monitors.size()) {
      const platform::MonitorGeometry& m = source->monitors[monitor];
      auto cut = platform::capture_rect(*source, {m.x, m.y, uint32_t(m.width), uint32_t(m.height)});
      if (cut) part = std::make_shared<const platform::RgbaImage>(std::move(cut).value());
    }
    (void)platform::window_set_backdrop(app, overlay_label_for(monitor), part);
  }
}

Result<void> show_other_overlay_windows(platform::AppHandle app) {
  // Stops at the first failure, leaving the windows before it shown.
  for (size_t monitor = 1; monitor < g_covered_monitors; ++monitor) {
    if (auto shown = platform::window_show(app, overlay_label_for(monitor)); !shown) return shown;
  }
  return {};
}

Result<nlohmann::json> share_selection(platform::AppHandle app, int monitor,
                                       const std::optional<platform::CaptureRect>& selection) {
  if (!platform::window_exists(app, OVERLAY_LABEL)) return nlohmann::json(nullptr);
  auto shown = platform::window_is_visible(app, OVERLAY_LABEL);
  if (!shown || !*shown) return nlohmann::json(nullptr);
  // A null rect is still sent, so that the other pages drop a selection that was cleared.
  nlohmann::json rect = nullptr;
  if (selection) {
    rect = {{"x", selection->left}, {"y", selection->top}, {"width", selection->width}, {"height", selection->height}};
  }
  // The event reaches the sending page too; the monitor number tells whose selection it is.
  if (auto sent = platform::emit_to_all(app, SELECTION_EVENT, {{"monitor", monitor}, {"rect", rect}}); !sent)
    return sent.error();
  return nlohmann::json(nullptr);
}

void hide_other_overlay_windows(platform::AppHandle app) {
  for (size_t monitor = 1; monitor < g_made_windows; ++monitor) {
    (void)platform::window_hide(app, overlay_label_for(monitor));
  }
}

}  // namespace nw::overlay
