#include "platform/gtk/shell_gtk.h"

namespace nw::platform {

// Linked only into the test binary, which the end-to-end tests drive over WebDriver.
bool automation_allowed() { return true; }

}  // namespace nw::platform
