#pragma once
// Reading pixels of the root window over a private X connection (safe from any thread).
#include "core/result.h"
#include "platform/capture.h"
#include "platform/x11/x11_region.h"

namespace nw::platform {

// Captures `area` (device pixels, root-window coordinates, clipped to the root window) with
// one XShmGetImage, or XGetImage when shared memory is unavailable.
Result<RgbaImage> grab_root_area(const PixelRect& area);

}  // namespace nw::platform
