#include "platform/portal/host_registry.h"

#include <cstdio>
#include <string>

#include "platform/portal/portal_request.h"

namespace nw::platform::portal {

namespace {

void on_registered(GObject* bus, GAsyncResult* result, gpointer) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
  if (reply || call_failure(error).kind == ErrorKind::PortalMissing) return;
  // Not fatal: the portal then knows the app as it did before.
  std::fprintf(stderr, "The desktop portal did not register the application: %s\n", error->message);
}

}  // namespace

void register_host_app(GDBusConnection* bus, std::string_view app_id) {
  const std::string id(app_id);
  g_dbus_connection_call(
      bus, kPortalBusName, kPortalObjectPath, kRegistryInterface, "Register",
      g_variant_new("(s@a{sv})", id.c_str(), g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)),
      G_VARIANT_TYPE_UNIT, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_registered, nullptr);
}

}  // namespace nw::platform::portal
