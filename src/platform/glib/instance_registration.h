#pragma once
// One instance per session: a launch becomes the running instance, or hands its command line
// to the one already running.
#include <gio/gio.h>

namespace nw::platform {

// Registers `application` on the session bus as GApplication does, and registers again when the
// instance it found leaves the bus as it is asked for its actions (a launch right as the user
// quits): that one is gone by then, so this launch takes its place instead of failing to start.
// False with `error` set for any other failure.
bool register_instance(GApplication* application, GError** error);

}  // namespace nw::platform
