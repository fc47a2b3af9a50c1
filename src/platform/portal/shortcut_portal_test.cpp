// What the GlobalShortcuts client says presses the shortcut, against a fake portal and a fake
// kglobalaccel on a private bus: binding until the desktop answers, then the trigger it reports
// where kglobalaccel has a key for it, none where kglobalaccel has none (KWin holds the trigger
// asked for while KDE's portal reports it bound), each change told once. One registration per
// process: the whole course is one test.
#include "platform/portal/shortcut_portal.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/portal/portal_request.h"

namespace nw::platform {
// For gtest's messages.
void PrintTo(const ShortcutBinding& binding, std::ostream* out) {
  // Indexed by the enumerator's value, so the names must keep the order in which State declares
  // Binding, Bound and Unbound.
  const char* states[] = {"binding", "bound", "unbound"};
  *out << states[static_cast<int>(binding.state)] << " '" << binding.keys << "'";
}
}  // namespace nw::platform

namespace nw::platform::portal {
namespace {

// GDBus checks incoming calls against this description, so a call with other argument types is
// refused before on_shortcuts runs. Signals are emitted without being declared here.
constexpr const char* kShortcutsXml = R"xml(<node><interface name="org.freedesktop.portal.GlobalShortcuts">
  <method name="CreateSession"><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
  <method name="BindShortcuts"><arg type="o" direction="in"/><arg type="a(sa{sv})" direction="in"/>
    <arg type="s" direction="in"/><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
  <property name="version" type="u" access="read"/></interface></node>)xml";
constexpr const char* kAccelXml = R"xml(<node><interface name="org.kde.kglobalaccel.Component">
  <method name="allShortcutInfos"><arg type="a(ssssssaiai)" direction="out"/></method></interface></node>)xml";
// Modifier bits above the key code 0x41 ('A'): kMetaCtrlAltA is this value plus 0x08000000 for
// Alt.
constexpr int32_t kMetaCtrlA = 0x14000041;
constexpr int32_t kMetaCtrlAltA = 0x1C000041;

// The portal and kglobalaccel on one connection of their own, served by their own thread.
class FakeDesktop {
 public:
  // Returns only once the fake's main loop is running, so both bus names have been requested and
  // both objects registered before the test makes its first call.
  explicit FakeDesktop(std::string address) : address_(std::move(address)) {
    thread_ = std::thread([this] { serve(); });
    while (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~FakeDesktop() {
    // The loop is known to be running, since the constructor waited for it; a quit sent before
    // g_main_loop_run would be lost and the join would never end.
    g_main_loop_quit(loop_);
    thread_.join();
  }

  // The key kglobalaccel has active for the shortcut (0: none).
  void set_active_key(int32_t key) { active_key_ = key; }

  // The portal's ShortcutsChanged for the session, with `trigger` as the trigger description.
  void change_trigger(const std::string& trigger) {
    // Runs on the test's thread, while on_shortcuts writes client_ and session_ on the serving
    // thread.
    std::lock_guard lock(mutex_);
    g_dbus_connection_emit_signal(bus_, client_.c_str(), kPortalObjectPath, "org.freedesktop.portal.GlobalShortcuts",
                                  "ShortcutsChanged", g_variant_new("(o@a(sa{sv}))", session_.c_str(), listed(trigger)),
                                  nullptr);
    g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
  }

 private:
  // The result is a floating reference, which the g_variant_new or builder call it is passed to
  // takes over.
  static GVariant* listed(const std::string& trigger) {
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "description", g_variant_new_string("Capture a screen region"));
    g_variant_builder_add(&options, "{sv}", "trigger_description", g_variant_new_string(trigger.c_str()));
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa{sv})"));
    g_variant_builder_add(&list, "(sa{sv})", "capture-region", &options);
    return g_variant_builder_end(&list);
  }

  // Serves both methods in the portal's two steps: the call returns a request path at once, and
  // the outcome follows as a Response signal on that path. The path is made from the sender and
  // its handle_token, so a client can work it out and subscribe before calling.
  static void on_shortcuts(GDBusConnection* bus, const char* sender, const char*, const char*, const char* method,
                           GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto& self = *static_cast<FakeDesktop*>(data);
    const bool create = std::string_view(method) == "CreateSession";
    // The options are CreateSession's only argument but the fourth of BindShortcuts, after the
    // session, the shortcuts and the parent window.
    g_autoptr(GVariant) options = g_variant_get_child_value(parameters, create ? 0 : 3);
    const char* token = "";
    g_variant_lookup(options, "handle_token", "&s", &token);
    const std::string path = request_path(sender, token);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", path.c_str()));
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    {
      std::lock_guard lock(self.mutex_);
      self.client_ = sender;
      // Derives the session path from a request path by swapping its "/request/" part, nine
      // characters, for "/session/". The last element is fixed as "notewick" and not read from the
      // options.
      self.session_ = request_path(sender, "notewick");
      self.session_.replace(self.session_.find("/request/"), 9, "/session/");
      if (create) {
        g_variant_builder_add(&results, "{sv}", "session_handle", g_variant_new_string(self.session_.c_str()));
      } else {
        // Reported whatever active_key_ holds, so at the start the portal claims a trigger while
        // kglobalaccel lists key 0.
        g_variant_builder_add(&results, "{sv}", "shortcuts", listed("Meta+Ctrl+A"));  // what KDE 5.27 says
      }
    }
    // Sent to the caller alone; response code 0 means the request succeeded.
    g_dbus_connection_emit_signal(bus, sender, path.c_str(), "org.freedesktop.portal.Request", "Response",
                                  g_variant_new("(ua{sv})", 0u, &results), nullptr);
  }

  static GVariant* on_version(GDBusConnection*, const char*, const char*, const char*, const char*, GError**,
                              gpointer) {
    return g_variant_new_uint32(1);
  }

  // Lists the one shortcut with its active keys, then its default keys. Having no key is sent as
  // an array holding a single 0, not as an empty array. The default stays Meta+Ctrl+A throughout,
  // so a client that read the default in place of the active key would fail the Unbound checks.
  static void on_accel(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*,
                       GDBusMethodInvocation* invocation, gpointer data) {
    const int32_t active = static_cast<FakeDesktop*>(data)->active_key_;
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("a(ssssssaiai)"));
    g_variant_builder_add(&list, "(ssssss@ai@ai)", "capture-region", "Capture a screen region", "notewick", "notewick",
                          "default", "Default Context",
                          g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, &active, 1, sizeof(int32_t)),
                          g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, &kMetaCtrlA, 1, sizeof(int32_t)));
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(@a(ssssssaiai))", g_variant_builder_end(&list)));
  }

  void own(const char* name) {
    g_autoptr(GVariant) owned = g_dbus_connection_call_sync(
        bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", name, 4u), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  }

  void serve() {
    g_autoptr(GMainContext) context = g_main_context_new();
    // GDBus calls an object's handlers in the context that was the thread default when the object
    // was registered. Without this push they would wait on the default context, which the test's
    // own thread runs.
    g_main_context_push_thread_default(context);
    // A connection of its own rather than the process's shared one, so the fake is a separate peer
    // on the bus although the client lives in the same process.
    g_autoptr(GDBusConnection) bus =
        g_dbus_connection_new_for_address_sync(address_.c_str(),
                                               GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                    G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                               nullptr, nullptr, nullptr);
    bus_ = bus;
    g_autoptr(GDBusNodeInfo) shortcuts = g_dbus_node_info_new_for_xml(kShortcutsXml, nullptr);
    static const GDBusInterfaceVTable shortcuts_vtable{on_shortcuts, on_version, nullptr, {}};
    g_dbus_connection_register_object(bus, kPortalObjectPath, shortcuts->interfaces[0], &shortcuts_vtable, this,
                                      nullptr, nullptr);
    g_autoptr(GDBusNodeInfo) accel = g_dbus_node_info_new_for_xml(kAccelXml, nullptr);
    static const GDBusInterfaceVTable accel_vtable{on_accel, nullptr, nullptr, {}};
    g_dbus_connection_register_object(bus, "/component/notewick", accel->interfaces[0], &accel_vtable, this, nullptr,
                                      nullptr);
    // The names are claimed after the objects are registered, so a client that finds a name also
    // finds its object.
    own(kPortalBusName);
    own("org.kde.kglobalaccel");
    g_autoptr(GMainLoop) loop = g_main_loop_new(context, FALSE);
    loop_ = loop;
    // An idle source fires only from inside the running loop, which makes ready_ proof that the
    // loop has started.
    g_autoptr(GSource) started = g_idle_source_new();
    g_source_set_callback(
        started,
        [](gpointer self) -> gboolean {
          static_cast<FakeDesktop*>(self)->ready_ = true;
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
    g_source_attach(started, context);
    g_main_loop_run(loop);
    g_main_context_pop_thread_default(context);
  }

  std::string address_;
  // Guards client_ and session_.
  std::mutex mutex_;
  std::string client_;
  std::string session_;
  std::atomic<int32_t> active_key_{0};
  // bus_ and loop_ are borrowed from serve(), which releases both when its loop ends. They are set
  // before ready_ becomes true, which is what lets the test's thread read them.
  GDBusConnection* bus_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::atomic<bool> ready_{false};
  std::thread thread_;
};

// Runs this thread's main context until `told` reaches `count` or five seconds pass.
bool wait_for_changes(const int& told, int count) {
  // Iterations do not block, so the deadline is still checked when no event comes.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (told < count && std::chrono::steady_clock::now() < end) g_main_context_iteration(nullptr, FALSE);
  // A count beyond the one asked for passes too, so the exact number has to be checked separately.
  return told >= count;
}

TEST(ShortcutPortalBusTest, TellsWhatKGlobalAccelBoundNotWhatThePortalReports) {
  GTestDBus* bus = g_test_dbus_new(G_TEST_DBUS_NONE);
  // Also points the session bus address in the environment at this private bus, so it must come
  // before the client connects.
  g_test_dbus_up(bus);
  {
    // The inner scope ends the fake and joins its thread before the bus is stopped.
    FakeDesktop desktop(g_test_dbus_get_bus_address(bus));
    using State = ShortcutBinding::State;
    int told = 0;
    ShortcutInfo info{"capture-region", "Capture a screen region", "bind the command", [&told] { ++told; }};
    ASSERT_TRUE(portal::shortcut_register(
        "Command+Ctrl+a", [] {}, info));
    // Checked before the test first runs its main context.
    EXPECT_EQ(portal::shortcut_binding("Command+Ctrl+a").state, State::Binding) << "until the desktop answers";
    EXPECT_EQ(portal::shortcut_binding("Command+Ctrl+b").state, State::Unbound) << "another accelerator";

    // The portal reports Meta+Ctrl+A bound; kglobalaccel has no key for it.
    ASSERT_TRUE(wait_for_changes(told, 1));
    EXPECT_EQ(portal::shortcut_binding("Command+Ctrl+a"), (ShortcutBinding{.state = State::Unbound, .keys = {}}));

    // The user gives it a key in the desktop's settings: kglobalaccel has it, the portal says so.
    desktop.set_active_key(kMetaCtrlAltA);
    // The key is set before the signal goes out, so a client that asks kglobalaccel on hearing it
    // gets the new key.
    desktop.change_trigger("Meta+Alt+Ctrl+A");
    ASSERT_TRUE(wait_for_changes(told, 2));
    // The portal's text has Alt before Ctrl and the expected one has Ctrl first, so passing the
    // portal's text through would fail here.
    EXPECT_EQ(portal::shortcut_binding("Command+Ctrl+a"),
              (ShortcutBinding{.state = State::Bound, .keys = "Meta+Ctrl+Alt+A"}))
        << "named as kglobalaccel's key reads";

    // And takes it away.
    desktop.set_active_key(0);
    desktop.change_trigger("");
    ASSERT_TRUE(wait_for_changes(told, 3));
    EXPECT_EQ(portal::shortcut_binding("Command+Ctrl+a").state, State::Unbound);
    // The wait ended as soon as the count reached 3; one more iteration lets a repeated
    // notification that is already pending show up.
    g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(told, 3) << "each change told once";
  }
  // The client keeps its connection to the end of the process: the bus is left running.
  g_test_dbus_stop(bus);
}

}  // namespace
}  // namespace nw::platform::portal
