#include "platform/x11/x11_connection.h"

#include <X11/Xlibint.h>

namespace nw::platform::x11 {

namespace {

thread_local int t_last_error = 0;

Bool record_error(Display*, XErrorEvent* event, xError*) {
  if (t_last_error == 0) t_last_error = event->error_code;
  return False;  // handled: do not pass it on to the global handler
}

}  // namespace

Result<DisplayPtr> open_private_display() {
  DisplayPtr display(XOpenDisplay(nullptr));
  if (!display) return fail("cannot connect to the X server");
  for (int code = 1; code < 256; ++code) XESetWireToError(display.get(), code, record_error);
  t_last_error = 0;
  return display;
}

int last_x_error() { return t_last_error; }

void reset_x_error() { t_last_error = 0; }

}  // namespace nw::platform::x11
