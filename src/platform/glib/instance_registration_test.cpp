#include "platform/glib/instance_registration.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>

namespace nw::platform {
namespace {

constexpr const char* kAppId = "io.notewick.RegistrationTest";

// Holds the application's name on the bus and leaves the bus when a launch asks it for its
// actions, as an instance that is quitting does: it never answers.
class LeavingInstance {
 public:
  explicit LeavingInstance(const char* address) {
    GError* error = nullptr;
    connection_ =
        g_dbus_connection_new_for_address_sync(address,
                                               GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                    G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                               nullptr, nullptr, &error);
    EXPECT_NE(connection_, nullptr) << (error ? error->message : "");
    g_clear_error(&error);
    g_dbus_connection_set_exit_on_close(connection_, FALSE);
    g_dbus_connection_add_filter(connection_, leave_when_asked, this, nullptr);
    GVariant* reply = g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName",
                                                  g_variant_new("(su)", kAppId, 4u /* do not queue */),
                                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    EXPECT_NE(reply, nullptr) << (error ? error->message : "");
    g_clear_error(&error);
    guint32 outcome = 0;
    if (reply != nullptr) g_variant_get(reply, "(u)", &outcome);
    EXPECT_EQ(outcome, 1u) << "the name was not ours";
    if (reply != nullptr) g_variant_unref(reply);
  }
  ~LeavingInstance() { g_object_unref(connection_); }
  LeavingInstance(const LeavingInstance&) = delete;
  LeavingInstance& operator=(const LeavingInstance&) = delete;

  int asked() const { return asked_.load(); }

 private:
  // On GDBus's worker thread, for every message.
  static GDBusMessage* leave_when_asked(GDBusConnection* connection, GDBusMessage* message, gboolean incoming,
                                        gpointer data) {
    const char* interface = g_dbus_message_get_interface(message);
    if (!incoming || interface == nullptr || std::strcmp(interface, "org.gtk.Actions") != 0) return message;
    static_cast<LeavingInstance*>(data)->asked_++;
    g_dbus_connection_close(connection, nullptr, nullptr, nullptr);
    g_object_unref(message);
    return nullptr;
  }

  GDBusConnection* connection_ = nullptr;
  std::atomic<int> asked_{0};
};

TEST(InstanceRegistration, ALaunchAsTheRunningInstanceQuitsBecomesTheInstance) {
  GTestDBus* bus = g_test_dbus_new(G_TEST_DBUS_NONE);
  g_test_dbus_up(bus);
  {
    LeavingInstance leaving(g_test_dbus_get_bus_address(bus));
    GApplication* application = g_application_new(kAppId, G_APPLICATION_HANDLES_COMMAND_LINE);

    GError* error = nullptr;
    const bool registered = register_instance(application, &error);

    EXPECT_TRUE(registered) << (error ? error->message : "");
    g_clear_error(&error);
    EXPECT_EQ(leaving.asked(), 1);
    EXPECT_FALSE(g_application_get_is_remote(application)) << "handed over to an instance that had gone";
    g_object_unref(application);
  }
  g_test_dbus_down(bus);
  g_object_unref(bus);
}

}  // namespace
}  // namespace nw::platform
