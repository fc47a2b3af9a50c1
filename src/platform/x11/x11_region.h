#pragma once
// Placing a rectangle given in points on a monitor and converting it to device pixels.
#include <cstdint>

#include "core/result.h"
#include "platform/capture.h"

namespace nw::platform {

// A rectangle in device pixels.
struct PixelRect {
  int64_t x = 0;
  int64_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

// Clips `rect` (points, relative to the monitor) to the monitor and returns it in device
// pixels relative to the monitor's top-left corner. A rectangle wholly outside is an error.
Result<PixelRect> monitor_pixel_rect(const CaptureRect& rect, const MonitorGeometry& monitor);

// Clips `rect` to an area of `width` x `height` pixels starting at (0, 0); empty results are an error.
Result<PixelRect> clip_to_area(const PixelRect& rect, uint32_t width, uint32_t height);

}  // namespace nw::platform
