// Global shortcuts on Wayland through org.freedesktop.portal.GlobalShortcuts: one session under
// a fixed token, the shortcut listed in CreateSession's options (KDE Plasma 5.27 binds only
// those) and again in BindShortcuts (everyone else). The desktop may assign another trigger
// than the preferred one; its trigger_description is what the user sees. Runs on the main thread.
#include "platform/portal/shortcut_portal.h"

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>

#include "platform/portal/kglobalaccel.h"
#include "platform/portal/portal_request.h"

namespace nw::platform::portal {

namespace {

constexpr const char* kInterface = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* kSessionToken = "notewick";

struct Binding {
  std::string accelerator;
  std::string id;
  std::string description;
  std::string fallback;
  std::function<void()> handler;
  std::function<void()> binding_changed;
  std::string owner;  // unique name of the portal: only its signals count
  std::string session_handle;
  std::shared_ptr<PendingRequest> pending;
};

std::optional<Binding> g_binding;  // main thread only

std::mutex g_state_mutex;
ShortcutBinding g_state;  // of g_binding's accelerator

ShortcutBinding current_state() {
  std::lock_guard lock(g_state_mutex);
  return g_state;
}

// Takes what the desktop now says and tells the owner when that is news.
void set_state(ShortcutBinding state) {
  {
    std::lock_guard lock(g_state_mutex);
    if (g_state == state) return;
    g_state = std::move(state);
  }
  if (g_binding && g_binding->binding_changed) g_binding->binding_changed();
}

std::string with_fallback(std::string reason) {
  if (g_binding && !g_binding->fallback.empty()) reason += ": " + g_binding->fallback;
  return reason;
}

void report(const std::string& reason) {
  std::fprintf(stderr, "Unable to register shortcut: %s\n", with_fallback(reason).c_str());
  std::fflush(stderr);
  set_state({});
}

// a(sa{sv}): the shortcut with its description and preferred trigger.
GVariant* shortcut_list(const Binding& binding) {
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "description", g_variant_new_string(binding.description.c_str()));
  g_variant_builder_add(&options, "{sv}", "preferred_trigger",
                        g_variant_new_string(xdg_trigger(binding.accelerator).c_str()));
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa{sv})"));
  g_variant_builder_add(&list, "(sa{sv})", binding.id.c_str(), &options);
  return g_variant_builder_end(&list);
}

// The trigger the desktop lists for our shortcut in `shortcuts` (a(sa{sv})); nullopt when the list
// leaves it out, "" when it names no trigger.
std::optional<std::string> listed_trigger(GVariant* shortcuts) {
  if (!shortcuts || !g_variant_is_of_type(shortcuts, G_VARIANT_TYPE("a(sa{sv})")) || !g_binding) return std::nullopt;
  GVariantIter iter;
  g_variant_iter_init(&iter, shortcuts);
  const char* id = nullptr;
  GVariant* raw_options = nullptr;
  std::optional<std::string> found;
  while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &raw_options)) {
    g_autoptr(GVariant) options = raw_options;
    if (g_binding->id != id) continue;
    const char* trigger = nullptr;
    found = g_variant_lookup(options, "trigger_description", "&s", &trigger) ? trigger : "";
  }
  return found;
}

// A listed shortcut with no trigger is one the user has yet to give a key.
ShortcutBinding binding_from(const std::string& trigger) {
  if (trigger.empty()) return {};
  return {.state = ShortcutBinding::State::Bound, .keys = trigger};
}

bool g_trigger_listed = false;  // main thread only, as the two below
uint64_t g_trigger_asked = 0;   // kglobalaccel's answers to older reports are dropped

// What the portal reports bound is checked with kglobalaccel where it runs (kglobalaccel.h): with
// no key there, nothing presses the shortcut, whatever the portal said.
void take_trigger(const std::string& trigger) {
  g_trigger_listed = true;
  if (trigger.empty()) return set_state({});
  auto bus = session_bus();
  if (!bus) return set_state(binding_from(trigger));
  const uint64_t asked = ++g_trigger_asked;
  ask_kglobalaccel(*bus, kSessionToken, g_binding->id, [trigger, asked](std::optional<std::vector<int>> keys) {
    if (asked != g_trigger_asked || !g_binding) return;
    if (!keys) return set_state(binding_from(trigger));  // another desktop: the portal's word
    if (keys->empty()) return report("the desktop bound no key to it (" + trigger + " may be another shortcut's)");
    const std::string text = qt_key_text(keys->front());
    set_state(binding_from(text.empty() ? trigger : text));
  });
}

void remember_trigger(GVariant* shortcuts) {
  if (auto trigger = listed_trigger(shortcuts)) take_trigger(*trigger);
}

void on_bound(Result<PortalResponse> response) {
  if (!response)
    return report(response.error().kind == ErrorKind::PortalMissing ? "the desktop binds no global shortcuts"
                                                                    : response.error().message);
  if (response->code != 0) return report("the desktop did not bind the shortcut");
  g_autoptr(GVariant) shortcuts = g_variant_lookup_value(response->results.get(), "shortcuts", nullptr);
  if (auto trigger = listed_trigger(shortcuts)) return take_trigger(*trigger);
  // Bound without a list: what CreateSession's answer listed stands; with nothing listed at all,
  // no key is known that the user could be told of.
  if (!g_trigger_listed) set_state({});
}

GVariant* bind_parameters(const std::string& token) {
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  return g_variant_new("(o@a(sa{sv})s@a{sv})", g_binding->session_handle.c_str(), shortcut_list(*g_binding), "",
                       g_variant_builder_end(&options));
}

void on_session_created(Result<PortalResponse> response) {
  if (!g_binding) return;
  if (!response)
    return report(response.error().kind == ErrorKind::PortalMissing ? "the desktop binds no global shortcuts"
                                                                    : response.error().message);
  if (response->code != 0) return report("the desktop refused a global shortcut session");
  const char* handle = nullptr;
  if (!g_variant_lookup(response->results.get(), "session_handle", "&s", &handle) &&
      !g_variant_lookup(response->results.get(), "session_handle", "&o", &handle)) {
    return report("the desktop's shortcut session has no handle");
  }
  g_binding->session_handle = handle;
  // Desktops that bind from CreateSession's list already say what they bound.
  g_autoptr(GVariant) shortcuts = g_variant_lookup_value(response->results.get(), "shortcuts", nullptr);
  remember_trigger(shortcuts);
  auto bus = session_bus();
  if (!bus) return report(bus.error().message);
  g_binding->pending = start_request(*bus, kInterface, "BindShortcuts", bind_parameters, on_bound);
}

GVariant* session_parameters(const std::string& token) {
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string(kSessionToken));
  g_variant_builder_add(&options, "{sv}", "shortcuts", shortcut_list(*g_binding));
  return g_variant_new("(a{sv})", &options);
}

void on_shortcut_signal(GDBusConnection*, const char* sender, const char*, const char*, const char* signal,
                        GVariant* parameters, gpointer) {
  if (!g_binding || !sender || g_binding->owner != sender || g_binding->session_handle.empty()) return;
  if (std::string_view(signal) == "ShortcutsChanged") {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(oa(sa{sv}))"))) return;
    const char* session = nullptr;
    GVariant* raw_shortcuts = nullptr;
    g_variant_get(parameters, "(&o@a(sa{sv}))", &session, &raw_shortcuts);
    g_autoptr(GVariant) shortcuts = raw_shortcuts;
    if (g_binding->session_handle == session) remember_trigger(shortcuts);
    return;
  }
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) return;
  const char* session = nullptr;
  const char* id = nullptr;
  g_variant_get(parameters, "(&o&sta{sv})", &session, &id, nullptr, nullptr);
  if (g_binding->session_handle != session || g_binding->id != id) return;
  const auto handler = g_binding->handler;  // the handler may register again
  handler();
}

Result<void> check_portal(GDBusConnection* bus) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) version =
      g_dbus_connection_call_sync(bus, kPortalBusName, kPortalObjectPath, "org.freedesktop.DBus.Properties", "Get",
                                  g_variant_new("(ss)", kInterface, "version"), G_VARIANT_TYPE("(v)"),
                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  if (version) return {};
  Error reason = call_failure(error);
  if (reason.kind == ErrorKind::PortalMissing || g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS))
    return fail(ErrorKind::PortalMissing,
                "this desktop offers applications no global shortcuts (no GlobalShortcuts portal)");
  return reason;
}

}  // namespace

std::string xdg_trigger(std::string_view accelerator) {
  std::string trigger;
  size_t start = 0;
  while (start <= accelerator.size()) {
    const size_t plus = accelerator.find('+', start);
    const bool last = plus == std::string_view::npos;
    std::string_view part = accelerator.substr(start, last ? std::string_view::npos : plus - start);
    if (!last) {
      if (part == "Command" || part == "Super" || part == "Cmd")
        part = "LOGO";
      else if (part == "Ctrl" || part == "Control")
        part = "CTRL";
      else if (part == "Alt" || part == "Option")
        part = "ALT";
      else if (part == "Shift")
        part = "SHIFT";
    }
    trigger += std::string(part) + (last ? "" : "+");
    if (last) break;
    start = plus + 1;
  }
  return trigger;
}

Result<bool> shortcut_is_registered(std::string_view accelerator) {
  return g_binding && g_binding->accelerator == accelerator;
}

Result<void> shortcut_register(std::string_view accelerator, std::function<void()> handler, const ShortcutInfo& info) {
  if (g_binding) return fail("the desktop's global shortcut is registered already");
  auto bus = session_bus();
  if (!bus) return bus.error();
  const std::string fallback(info.fallback);
  const auto with_advice = [&fallback](const Error& error) {
    return fallback.empty() ? error : with_message(error.message + ": " + fallback, error);
  };
  if (auto available = check_portal(*bus); !available) return with_advice(available.error());
  auto owner = portal_owner(*bus);
  if (!owner) return with_advice(owner.error());
  const std::string id = info.id.empty() ? std::string(accelerator) : std::string(info.id);
  g_binding = Binding{std::string(accelerator),
                      id,
                      std::string(info.description.empty() ? id : info.description),
                      fallback,
                      std::move(handler),
                      info.binding_changed,
                      *owner,
                      {},
                      nullptr};
  for (const char* signal : {"Activated", "ShortcutsChanged"}) {
    g_dbus_connection_signal_subscribe(*bus, kPortalBusName, kInterface, signal, kPortalObjectPath, nullptr,
                                       G_DBUS_SIGNAL_FLAGS_NONE, on_shortcut_signal, nullptr, nullptr);
  }
  // The desktop may ask the user before binding: the rest happens as its answers arrive.
  {
    std::lock_guard lock(g_state_mutex);
    g_state = {.state = ShortcutBinding::State::Binding, .keys = {}};
  }
  g_binding->pending = start_request(*bus, kInterface, "CreateSession", session_parameters, on_session_created);
  return {};
}

ShortcutBinding shortcut_binding(std::string_view accelerator) {
  if (!g_binding || g_binding->accelerator != accelerator) return {};
  return current_state();
}

}  // namespace nw::platform::portal
