#pragma once
// The monitors as GDK sees them, for the capture back ends.
#include <vector>

#include "core/result.h"
#include "platform/capture.h"

namespace nw::platform {

// Every monitor, in points of the global screen space with its scale factor, in the display's
// order (GDK's monitor numbers, which full-screen windows are placed by). Main thread only.
Result<std::vector<MonitorGeometry>> monitor_geometries();

}  // namespace nw::platform
