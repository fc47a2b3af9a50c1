// What other processes of the user may ask of the running instance over the session bus.
// GApplication exports the application's actions (org.gtk.Actions, and ActivateAction of
// org.freedesktop.Application) and hands later launches' command lines over; GTK adds a profiler
// object. Every one of these reaches the application through its before_emit/after_emit pair,
// which a local activation (the menu, a key, the primary's own command line) never passes, so a
// subclass that counts them tells a call from another process apart.
#include <cstring>

#include "platform/gtk/shell_gtk.h"

namespace nw::platform {
namespace {

int remote_calls = 0;  // main thread: calls from the bus being dispatched

struct NwApplication {
  GtkApplication parent;
};
struct NwApplicationClass {
  GtkApplicationClass parent_class;
};

G_DEFINE_TYPE(NwApplication, nw_application, GTK_TYPE_APPLICATION)

void nw_application_before_emit(GApplication* application, GVariant* platform_data) {
  ++remote_calls;
  G_APPLICATION_CLASS(nw_application_parent_class)->before_emit(application, platform_data);
}

void nw_application_after_emit(GApplication* application, GVariant* platform_data) {
  G_APPLICATION_CLASS(nw_application_parent_class)->after_emit(application, platform_data);
  --remote_calls;
}

void nw_application_class_init(NwApplicationClass* klass) {
  G_APPLICATION_CLASS(klass)->before_emit = nw_application_before_emit;
  G_APPLICATION_CLASS(klass)->after_emit = nw_application_after_emit;
}

void nw_application_init(NwApplication*) {}

constexpr const char* kProfilerPath = "/org/gtk/Profiler";

// Runs on GDBus's own thread for every message; a call to the profiler is answered as one to an
// object that does not exist, and goes no further.
GDBusMessage* refuse_profiler(GDBusConnection* connection, GDBusMessage* message, gboolean incoming, gpointer) {
  if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL) return message;
  const char* path = g_dbus_message_get_path(message);
  if (path == nullptr || std::strcmp(path, kProfilerPath) != 0) return message;
  g_autoptr(GDBusMessage) refusal = g_dbus_message_new_method_error(message, "org.freedesktop.DBus.Error.UnknownObject",
                                                                    "No such object path '%s'", path);
  g_dbus_connection_send_message(connection, refusal, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
  g_object_unref(message);
  return nullptr;
}

}  // namespace

GtkApplication* new_application(const std::string& id) {
  return GTK_APPLICATION(g_object_new(nw_application_get_type(), "application-id", id.c_str(), "flags",
                                      G_APPLICATION_HANDLES_COMMAND_LINE, nullptr));
}

bool in_remote_call() { return remote_calls > 0; }

void ask_capture_last(Shell& shell) {
  const bool in_main = !shell.config.ask_capture_last || shell.config.ask_capture_last(AppHandle{&shell});
  if (in_main) present_main(shell, GDK_CURRENT_TIME);
}

void refuse_profiler_calls(GtkApplication* app) {
  GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(app));
  if (bus != nullptr) g_dbus_connection_add_filter(bus, refuse_profiler, nullptr, nullptr);
}

}  // namespace nw::platform
