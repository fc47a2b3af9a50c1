#include "platform/shortcut.h"

namespace nw::platform {

Result<bool> shortcut_is_registered(std::string_view) { return false; }
Result<void> shortcut_register(std::string_view, std::function<void()>) {
  return fail("global shortcuts are not available");
}

uint32_t shortcut_event_time() { return 0; }

}  // namespace nw::platform
