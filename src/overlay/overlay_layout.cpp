#include "overlay/overlay_layout.h"

#include "platform/desktop.h"
#include "settings/capture_settings.h"

namespace nw::overlay {

nlohmann::json layout_json(const platform::CaptureSource& source, const std::vector<platform::WindowFrame>& windows,
                           bool adjust) {
  nlohmann::json monitors = nlohmann::json::array();
  for (const auto& m : source.monitors) {
    // Where the capture's pixels per point are known to differ from the monitors' (one output at a
    // fractional scale), the readout counts those.
    nlohmann::json scale = source.pixel_scale > 0 ? nlohmann::json(source.pixel_scale) : nlohmann::json(m.scale);
    monitors.push_back({{"x", m.x}, {"y", m.y}, {"width", m.width}, {"height", m.height}, {"scale", scale}});
  }
  nlohmann::json frames = nlohmann::json::array();
  for (const auto& w : windows) {
    frames.push_back(
        {{"x", w.x - source.monitor.x}, {"y", w.y - source.monitor.y}, {"width", w.width}, {"height", w.height}});
  }
  // A capture over a still is cut from it: the page need not let its rectangle fade out first.
  return {{"monitors", monitors}, {"windows", frames}, {"adjust", adjust}, {"still", platform::has_still(source)}};
}

nlohmann::json read_overlay_layout(const platform::CaptureSource& source) {
  nlohmann::json layout = layout_json(source, platform::window_frames(), settings::adjust_before_capturing());
  // Each page then shows the part of the covered area on its window's monitor.
  layout["window_per_monitor"] = platform::desktop().overlay_cover() == platform::OverlayCover::FullScreen;
  return layout;
}

Result<void> send_overlay_layout(platform::AppHandle app, const nlohmann::json& layout) {
  return platform::emit_to_all(app, LAYOUT_EVENT, layout);
}

}  // namespace nw::overlay
