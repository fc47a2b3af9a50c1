#pragma once
// Where a selection made on the overlay lies in the portal's still image. The overlay covers
// the display in logical pixels; the still has the display's device pixels, which may be a
// fractional multiple of them, so the scale is the still's size over the logical size.
#include <cstdint>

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

// The rectangle's edges scaled and rounded to the nearest device pixel, clipped to the still.
Result<StillArea> still_area(const CaptureRect& rect, Size logical, Size still);

}  // namespace nw::platform::portal
