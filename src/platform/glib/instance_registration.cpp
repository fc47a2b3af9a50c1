#include "platform/glib/instance_registration.h"

namespace nw::platform {
namespace {

// The errors of asking an instance that is quitting: it left without answering, or had already
// taken its actions or its name off the bus.
bool instance_was_leaving(const GError* error) {
  if (error == nullptr || error->domain != G_DBUS_ERROR) return false;
  switch (error->code) {
    case G_DBUS_ERROR_NO_REPLY:
    case G_DBUS_ERROR_SERVICE_UNKNOWN:
    case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
    case G_DBUS_ERROR_UNKNOWN_OBJECT:
    case G_DBUS_ERROR_UNKNOWN_INTERFACE:
    case G_DBUS_ERROR_UNKNOWN_METHOD:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool register_instance(GApplication* application, GError** error) {
  // A quitting instance frees its name when its connection closes, which it does as it ends; the
  // tries span a second and a half, longer than any quit of ours takes once it stops answering.
  constexpr int kTries = 30;
  constexpr gulong kPauseMicroseconds = 50'000;
  for (int attempt = 1;; ++attempt) {
    GError* failure = nullptr;
    if (g_application_register(application, nullptr, &failure)) return true;
    if (attempt == kTries || !instance_was_leaving(failure)) {
      g_propagate_error(error, failure);
      return false;
    }
    g_error_free(failure);
    g_usleep(kPauseMicroseconds);
  }
}

}  // namespace nw::platform
