#pragma once
// A private X connection for work off GDK's: its protocol errors are recorded, not fatal.
#include <X11/Xlib.h>

#include "core/owned.h"
#include "core/result.h"

namespace nw::platform::x11 {

using DisplayPtr = UniqueHandle<Display*, XCloseDisplay>;

// Opens a connection to the display of the environment whose errors go to `last_x_error()`
// instead of the process-wide handler (which may belong to GDK or end the process).
// A connection belongs to the thread that opened it.
Result<DisplayPtr> open_private_display();

// The first error code seen on this thread's private connections since the last reset (0: none).
int last_x_error();
void reset_x_error();

}  // namespace nw::platform::x11
