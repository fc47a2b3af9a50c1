#include "platform/gtk/shell_gtk.h"

namespace nw::platform {

bool automation_allowed() { return false; }

}  // namespace nw::platform
