#include "platform/capture.h"

namespace nw::platform {

Result<RgbaImage> capture_main_display_rect(const CaptureRect&) { return fail("screen capture is not available"); }

}  // namespace nw::platform
