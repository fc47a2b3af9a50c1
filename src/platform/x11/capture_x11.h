#pragma once
// The X11 back end of capture.h, picked at run time in an X11 session.
#include <memory>

#include "platform/capture.h"

namespace nw::platform::x11 {

Result<CaptureSource> capture_source();
Result<RgbaImage> capture_rect(const CaptureSource& source, const CaptureRect& rect);
Result<RgbaImage> capture_main_display_rect(const CaptureRect& rect);
bool screen_is_composited();
Result<RgbaImage> capture_main_display();
void capture_set_still_image(std::shared_ptr<const RgbaImage> image);
void capture_set_held_still(std::shared_ptr<const HeldStill> still);

}  // namespace nw::platform::x11
