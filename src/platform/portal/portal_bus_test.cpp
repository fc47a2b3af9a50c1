// The portal clients against a fake portal on a private bus: the still is read and the
// portal's temporary file removed; refusals and a missing portal give the user's error texts;
// a Response sent by anyone but the portal is ignored; without a GlobalShortcuts portal the
// shortcut's registration says what the user can do instead.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/portal/capture_portal.h"
#include "platform/portal/host_registry.h"
#include "platform/portal/portal_request.h"
#include "platform/portal/shortcut_portal.h"

namespace nw::platform::portal {
namespace {

constexpr const char* kIntrospection = R"(<node><interface name="org.freedesktop.portal.Screenshot">
  <method name="Screenshot"><arg type="s" direction="in"/><arg type="a{sv}" direction="in"/>
    <arg type="o" direction="out"/></method></interface></node>)";
constexpr const char* kRegistryIntrospection = R"(<node><interface name="org.freedesktop.host.portal.Registry">
  <method name="Register"><arg type="s" direction="in"/><arg type="a{sv}" direction="in"/></method></interface></node>)";

struct Answer {
  uint32_t code = 0;
  std::string uri;
  std::string spoofed_uri;  // sent first, as a Response from another bus connection
  bool registry = false;    // offers org.freedesktop.host.portal.Registry too
};

// Owns org.freedesktop.portal.Desktop on its own connection, served by its own thread.
class FakePortal {
 public:
  FakePortal(std::string address, Answer answer) : address_(std::move(address)), answer_(std::move(answer)) {
    thread_ = std::thread([this] { serve(); });
    while (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~FakePortal() {
    g_main_loop_quit(loop_);
    thread_.join();
  }

 private:
  static GDBusConnection* connect(const std::string& address) {
    return g_dbus_connection_new_for_address_sync(address.c_str(),
                                                  GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                       G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                                  nullptr, nullptr, nullptr);
  }

  static void on_register(GDBusConnection*, const char* sender, const char*, const char*, const char* method,
                          GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto& self = *static_cast<FakePortal*>(data);
    const char* app_id = "";
    g_variant_get_child(parameters, 0, "&s", &app_id);
    g_autoptr(GVariant) options = g_variant_get_child_value(parameters, 1);
    self.record(std::string(sender) + " " + method + " " + app_id +
                " options:" + std::to_string(g_variant_n_children(options)));
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  static void on_call(GDBusConnection* bus, const char* sender, const char*, const char*, const char* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto& self = *static_cast<FakePortal*>(data);
    self.record(std::string(sender) + " " + method);
    g_autoptr(GVariant) options = g_variant_get_child_value(parameters, 1);
    const char* token = "";
    g_variant_lookup(options, "handle_token", "&s", &token);
    const std::string path = request_path(sender, token);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", path.c_str()));
    if (!self.answer_.spoofed_uri.empty()) {
      self.respond(self.spoofer_, sender, path, 0, self.answer_.spoofed_uri);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    self.respond(bus, sender, path, self.answer_.code, self.answer_.uri);
  }

  static void respond(GDBusConnection* from, const char* to, const std::string& path, uint32_t code,
                      const std::string& uri) {
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    if (!uri.empty()) g_variant_builder_add(&results, "{sv}", "uri", g_variant_new_string(uri.c_str()));
    g_dbus_connection_emit_signal(from, to, path.c_str(), "org.freedesktop.portal.Request", "Response",
                                  g_variant_new("(ua{sv})", code, &results), nullptr);
    g_dbus_connection_flush_sync(from, nullptr, nullptr);
  }

  void serve() {
    g_autoptr(GMainContext) context = g_main_context_new();
    g_main_context_push_thread_default(context);
    g_autoptr(GDBusConnection) bus = connect(address_);
    g_autoptr(GDBusConnection) spoofer = connect(address_);
    spoofer_ = spoofer;
    g_autoptr(GDBusNodeInfo) node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    static const GDBusInterfaceVTable vtable{on_call, nullptr, nullptr, {}};
    g_dbus_connection_register_object(bus, kPortalObjectPath, node->interfaces[0], &vtable, this, nullptr, nullptr);
    g_autoptr(GDBusNodeInfo) registry = g_dbus_node_info_new_for_xml(kRegistryIntrospection, nullptr);
    static const GDBusInterfaceVTable registry_vtable{on_register, nullptr, nullptr, {}};
    if (answer_.registry) {
      g_dbus_connection_register_object(bus, kPortalObjectPath, registry->interfaces[0], &registry_vtable, this,
                                        nullptr, nullptr);
    }
    g_autoptr(GVariant) owned = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", kPortalBusName, 4u), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    g_autoptr(GMainLoop) loop = g_main_loop_new(context, FALSE);
    loop_ = loop;
    // Ready once the loop runs, so that a quit cannot come before it.
    g_autoptr(GSource) started = g_idle_source_new();
    g_source_set_callback(
        started,
        [](gpointer self) -> gboolean {
          static_cast<FakePortal*>(self)->ready_ = true;
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
    g_source_attach(started, context);
    g_main_loop_run(loop);
    g_main_context_pop_thread_default(context);
  }

  void record(std::string call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }

 public:
  // "SENDER METHOD [ARGS]" of each call, in the order they came.
  std::vector<std::string> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> calls_;
  std::string address_;
  Answer answer_;
  GDBusConnection* spoofer_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::atomic<bool> ready_{false};
  std::thread thread_;
};

// A w x 1 PNG whose pixels are (shade, i, 0) in a new file of `folder`; returns its path.
std::string write_png(const std::filesystem::path& folder, int width, uint8_t shade) {
  g_autoptr(GdkPixbuf) pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, 1);
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  for (int i = 0; i < width; ++i) {
    pixels[i * 3] = shade;
    pixels[i * 3 + 1] = guchar(i);
    pixels[i * 3 + 2] = 0;
  }
  std::string path = (folder / ("still-" + std::to_string(shade) + ".png")).string();
  EXPECT_TRUE(gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr));
  return path;
}

class CapturePortalTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus_);  // the session bus of this process from now on
  }
  static void TearDownTestSuite() {
    // The client keeps its connection to the end of the process: stop the bus without waiting for it.
    g_test_dbus_stop(bus_);
    // Left to the end of the process: disposing it would wait for that connection too.
  }
  void SetUp() override {
    g_autofree char* made = g_dir_make_tmp("notewick-portal-XXXXXX", nullptr);
    folder_ = made;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  static std::string address() { return g_test_dbus_get_bus_address(bus_); }

  static GTestDBus* bus_;
  std::filesystem::path folder_;
};
GTestDBus* CapturePortalTest::bus_ = nullptr;

TEST_F(CapturePortalTest, ReadsTheStillAndRemovesThePortalsTemporaryFile) {
  const std::string still = write_png(folder_, 3, 200);
  const std::string spoofed = write_png(folder_, 5, 7);
  FakePortal portal(address(), {0, "file://" + still, "file://" + spoofed});

  auto image = capture_main_display();

  ASSERT_TRUE(image) << image.error().message;
  EXPECT_EQ(image->width, 3u);
  EXPECT_EQ(image->height, 1u);
  EXPECT_EQ(image->pixels, (std::vector<uint8_t>{200, 0, 0, 255, 200, 1, 0, 255, 200, 2, 0, 255}));
  EXPECT_FALSE(std::filesystem::exists(still)) << "the portal's temporary file is left behind";
  EXPECT_TRUE(std::filesystem::exists(spoofed)) << "a Response from another sender was taken";
}

TEST_F(CapturePortalTest, RefusalsAndAMissingPortalSayWhatToDo) {
  {
    FakePortal portal(address(), {2, "", ""});
    auto refused = capture_main_display();
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message.find("the desktop refused the screenshot: allow Notewick"), std::string::npos)
        << refused.error().message;
  }
  {
    FakePortal portal(address(), {1, "", ""});
    auto cancelled = capture_main_display();
    ASSERT_FALSE(cancelled);
    EXPECT_NE(cancelled.error().message.find("cancelled"), std::string::npos) << cancelled.error().message;
  }
  auto missing = capture_main_display();
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message.find("the desktop offers no screenshot portal: install xdg-desktop-portal"),
            std::string::npos)
      << missing.error().message;
}

TEST_F(CapturePortalTest, WithoutAShortcutPortalTheRegistrationSaysWhatToDo) {
  FakePortal portal(address(), {0, "", ""});  // a portal with a Screenshot interface only
  bool pressed = false;
  auto registered = shortcut_register("Command+Ctrl+a", [&pressed] { pressed = true; },
                                      {"capture-region", "Capture a screen region", "bind the command", {}});
  ASSERT_FALSE(registered);
  EXPECT_EQ(registered.error().message,
            "this desktop offers applications no global shortcuts (no GlobalShortcuts portal): bind the command");
  EXPECT_FALSE(*shortcut_is_registered("Command+Ctrl+a"));
}

// The application is registered by its id before the first portal call, on the same connection,
// without waiting for the answer; a portal without the Registry changes nothing.
TEST_F(CapturePortalTest, TheAppIsRegisteredBeforeTheFirstPortalCallWhereThePortalTakesIt) {
  const std::string unique = g_dbus_connection_get_unique_name(*session_bus());
  for (const bool registry : {true, false}) {
    SCOPED_TRACE(registry ? "with a Registry" : "without");
    FakePortal portal(address(), {0, "file://" + write_png(folder_, 2, 9), "", registry});
    register_host_app(*session_bus(), "io.notewick.Notewick");
    auto image = capture_main_display();
    ASSERT_TRUE(image) << image.error().message;
    std::vector<std::string> expected{unique + " Screenshot"};
    if (registry) expected.insert(expected.begin(), unique + " Register io.notewick.Notewick options:0");
    EXPECT_EQ(portal.calls(), expected);
  }
}

}  // namespace
}  // namespace nw::platform::portal
