#pragma once
// What the overlay covers, and where a selection made on it lies in the portal's still image.
// The overlay covers every output in logical pixels; the still has the outputs' device pixels,
// which may be a fractional multiple of them, so the scale is the still's size over the logical
// size.
#include <cstdint>
#include <vector>

#include "core/result.h"
#include "platform/capture.h"

namespace nw::platform::portal {

struct StillArea {
  uint32_t x = 0;
  uint32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

struct Size {
  uint32_t width = 0;
  uint32_t height = 0;
};

// The area over `monitors` (global points, the display's order): their bounding box, at the
// largest scale among them, with each monitor relative to its top-left corner, in the same order.
// The portal's still is a picture of that box (its empty parts included).
CaptureSource covered_area(const std::vector<MonitorGeometry>& monitors);

// The rectangle's edges scaled and rounded to the nearest device pixel, clipped to the still.
Result<StillArea> still_area(const CaptureRect& rect, Size logical, Size still);

}  // namespace nw::platform::portal
