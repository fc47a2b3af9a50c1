#include "overlay/overlay.h"

namespace nw::overlay {

Result<void> register_shortcut(platform::AppHandle) { return fail("not available"); }
Result<void> toggle_overlay_window(platform::AppHandle) { return {}; }

}  // namespace nw::overlay
