#pragma once
// Reading pixels of the root window over a private X connection (safe from any thread).
#include "core/result.h"
#include "platform/capture.h"
#include "platform/x11/x11_region.h"

namespace nw::platform {

// Captures `area` (device pixels, root-window coordinates, clipped to the root window) with
// one XShmGetImage, or XGetImage when shared memory is unavailable.
Result<RgbaImage> grab_root_area(const PixelRect& area);

// The same from `pixmap` (a drawable of the root window's depth and visual), `area` inside it.
Result<RgbaImage> grab_pixmap_area(unsigned long pixmap, const PixelRect& area);

}  // namespace nw::platform
