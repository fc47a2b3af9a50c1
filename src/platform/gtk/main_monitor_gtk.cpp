#include <gdk/gdk.h>

#include <string>

#include "platform/app.h"
#include "platform/gtk/main_monitor.h"

namespace nw::platform {

Result<MonitorGeometry> main_monitor_geometry() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return fail("no display is open");
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, 0, 0);
  if (!monitor) return fail(std::string(kNoMonitorFound));
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  return MonitorGeometry{area.x, area.y, area.width, area.height, gdk_monitor_get_scale_factor(monitor)};
}

}  // namespace nw::platform
