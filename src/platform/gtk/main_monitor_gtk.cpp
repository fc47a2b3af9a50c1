#include <gdk/gdk.h>

#include <string>

#include "platform/app.h"
#include "platform/gtk/main_monitor.h"

namespace nw::platform {

namespace {

MonitorGeometry geometry_of(GdkMonitor* monitor) {
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  return MonitorGeometry{area.x, area.y, area.width, area.height, gdk_monitor_get_scale_factor(monitor)};
}

}  // namespace

Result<std::vector<MonitorGeometry>> monitor_geometries() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return fail("no display is open");
  std::vector<MonitorGeometry> monitors;
  for (int index = 0; index < gdk_display_get_n_monitors(display); ++index) {
    if (GdkMonitor* monitor = gdk_display_get_monitor(display, index)) monitors.push_back(geometry_of(monitor));
  }
  if (monitors.empty()) return fail(std::string(kNoMonitorFound));
  return monitors;
}

}  // namespace nw::platform
