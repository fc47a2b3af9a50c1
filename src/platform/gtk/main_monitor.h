#pragma once
// The main display as GDK sees it, shared by the capture back ends.
#include "core/result.h"
#include "platform/capture.h"

namespace nw::platform {

// The monitor holding the global point (0, 0) (GDK falls back to the nearest one), in points,
// with its scale factor. Main thread only.
Result<MonitorGeometry> main_monitor_geometry();

}  // namespace nw::platform
