#include "platform/capture.h"

namespace nw::platform {

Result<RgbaImage> capture_main_display_rect(const CaptureRect&) { return fail("screen capture is not available"); }

bool screen_is_composited() { return true; }
Result<RgbaImage> capture_main_display() { return fail("screen capture is not available"); }
void capture_set_still_image(std::shared_ptr<const RgbaImage>) {}

}  // namespace nw::platform
