#include <unistd.h>

#include "platform/gtk/shell_gtk.h"

namespace nw::platform {

// Linked only into the test binary, which the end-to-end tests drive over WebDriver.
bool automation_allowed() { return true; }
// Each test process is an instance of its own: tests never reach one another's app, or a user's.
std::string application_id(const std::string& identifier) { return identifier + ".Test" + std::to_string(getpid()); }

}  // namespace nw::platform
