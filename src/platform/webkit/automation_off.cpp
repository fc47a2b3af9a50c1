#include "platform/gtk/shell_gtk.h"

namespace nw::platform {

bool automation_allowed() { return false; }

std::string application_id(const std::string& identifier) { return identifier; }

}  // namespace nw::platform
