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

// Where a capture takes its pixels from: the main display and, while the overlay shows a
// still image of it, that image. Read on the main thread, used on any thread, so that a
// capture needs nothing more from the main thread once it starts.
struct CaptureSource {
  // The main display in points, in the global screen space, and its points-to-pixels factor.
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t scale = 1;
  // Whether a compositing manager runs (it shows the overlay's last paint a few frames late).
  bool composited = false;
  std::shared_ptr<const RgbaImage> still;
};

// The current source. Main thread only.
Result<CaptureSource> capture_source();

// Clips `rect` to the source's display, converts it to device pixels and captures just that
// area, from the still image when the source has one. Any thread.
Result<RgbaImage> capture_rect(const CaptureSource& source, const CaptureRect& rect);

// capture_rect from the current source, read on the main thread (from any thread).
Result<RgbaImage> capture_main_display_rect(const CaptureRect& rect);

// Whether a compositing manager runs. Without one a transparent window shows as black
// and is captured as black, so the overlay is shown over a still image instead.
bool screen_is_composited();

// The whole main display in device pixels.
Result<RgbaImage> capture_main_display();

// While a still image is set, captures cut from it instead of the live screen (nullptr
// clears it). Called on the main thread when the overlay opens and closes.
void capture_set_still_image(std::shared_ptr<const RgbaImage> image);

}  // namespace nw::platform
