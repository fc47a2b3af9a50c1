#pragma once
// Screen capture of a rectangle of the main display (the one holding the global point (0, 0)).
#include <cstdint>
#include <memory>

#include "core/result.h"
#include "platform/image.h"

namespace nw::platform {

// A rectangle in points (logical pixels) relative to the main display's top-left corner.
struct CaptureRect {
  int32_t left = 0;
  int32_t top = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

// Clips `rect` to the main display, converts it to device pixels and captures just that area.
Result<RgbaImage> capture_main_display_rect(const CaptureRect& rect);

// Whether a compositing manager runs. Without one a transparent window shows as black
// and is captured as black, so the overlay is shown over a still image instead.
bool screen_is_composited();

// The whole main display in device pixels.
Result<RgbaImage> capture_main_display();

// While a still image is set, capture_main_display_rect cuts from it instead of the
// live screen (nullptr clears it). Called on the main thread when the overlay opens and closes.
void capture_set_still_image(std::shared_ptr<const RgbaImage> image);

// What the selection overlay is drawn over.
enum class OverlayBackdrop {
  Live,             // a see-through window over the live screen, which is captured afterwards
  StillIfPossible,  // a still image of the display; without one the window shows black
  StillRequired,    // a still image, and no overlay without one: the screen cannot be read later
};
OverlayBackdrop overlay_backdrop();

}  // namespace nw::platform
