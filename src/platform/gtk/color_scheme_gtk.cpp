// The desktop's light or dark preference, followed by the windows and their pages. The desktop
// says it through the Settings portal (org.freedesktop.appearance color-scheme) where there is
// one; GTK 3 does not read that setting itself, so the shell sets GTK's dark-theme preference from
// it. Without a stated preference the GTK theme in use decides (desktop_look.h).
#include <nlohmann/json.hpp>
#include <string>

#include "platform/gtk/shell_gtk.h"

namespace nw::platform {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* kAppearance = "org.freedesktop.appearance";
constexpr const char* kColorScheme = "color-scheme";

std::string script_source(ColorScheme scheme) {
  return "document.documentElement.dataset.colorScheme = '" + std::string(color_scheme_name(scheme)) + "';";
}

ThemeHints current_hints(Shell& shell, std::string& theme_name) {
  GtkSettings* settings = gtk_settings_get_default();
  g_autofree char* name = nullptr;
  if (settings) g_object_get(settings, "gtk-theme-name", &name, nullptr);
  theme_name = name ? name : "";
  const char* forced = g_getenv("GTK_THEME");
  return ThemeHints{shell.portal_scheme, shell.gtk_prefers_dark, theme_name, forced ? forced : ""};
}

// Tells every page the scheme it now follows: the script for its next loads and the event now.
void tell_pages(Shell& shell) {
  const std::string detail =
      nlohmann::json{{"event", "color_scheme"}, {"payload", {{"scheme", color_scheme_name(shell.color_scheme)}}}}
          .dump();
  for (auto& [label, entry] : shell.windows) {
    if (!entry.scheme_script) continue;
    tell_page_color_scheme(shell, entry);
    send_event(entry.view, detail);
  }
}

void settle(Shell& shell) {
  std::string theme_name;
  const ColorScheme scheme = color_scheme_from(current_hints(shell, theme_name));
  if (scheme == shell.color_scheme) return;
  shell.color_scheme = scheme;
  tell_pages(shell);
}

// GTK's own widgets (the header bar, menus, dialogs) take the desktop's stated preference; with
// none, GTK's setting as it was.
void apply_portal_preference(Shell& shell) {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return;
  const bool dark = shell.portal_scheme == 1u ? true : shell.portal_scheme == 2u ? false : shell.gtk_prefers_dark;
  g_object_set(settings, "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
  settle(shell);
}

// The portal's answer, a variant that may hold further variants (Read wraps the value twice).
std::optional<uint32_t> scheme_of(GVariant* value) {
  g_autoptr(GVariant) inner = g_variant_ref(value);
  while (g_variant_is_of_type(inner, G_VARIANT_TYPE_VARIANT)) {
    GVariant* unwrapped = g_variant_get_variant(inner);
    g_variant_unref(inner);
    inner = unwrapped;
  }
  if (!g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32)) return std::nullopt;
  return g_variant_get_uint32(inner);
}

void on_read(GObject* bus, GAsyncResult* result, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
  if (!reply) return;  // no portal, or one that does not know the setting: GTK's theme decides
  g_autoptr(GVariant) value = g_variant_get_child_value(reply, 0);
  shell.portal_scheme = scheme_of(value);
  apply_portal_preference(shell);
}

void on_setting_changed(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
                        gpointer data) {
  const char* name_space = nullptr;
  const char* key = nullptr;
  g_autoptr(GVariant) value = nullptr;
  g_variant_get(parameters, "(&s&sv)", &name_space, &key, &value);
  if (g_strcmp0(name_space, kAppearance) != 0 || g_strcmp0(key, kColorScheme) != 0) return;
  auto& shell = *static_cast<Shell*>(data);
  shell.portal_scheme = scheme_of(value);
  apply_portal_preference(shell);
}

void on_gtk_setting(GtkSettings*, GParamSpec*, gpointer data) { settle(*static_cast<Shell*>(data)); }

}  // namespace

void follow_color_scheme(Shell& shell) {
  GtkSettings* settings = gtk_settings_get_default();
  if (settings) {
    gboolean prefers_dark = FALSE;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &prefers_dark, nullptr);
    shell.gtk_prefers_dark = prefers_dark != FALSE;
    g_signal_connect(settings, "notify::gtk-theme-name", G_CALLBACK(on_gtk_setting), &shell);
  }
  std::string theme_name;
  shell.color_scheme = color_scheme_from(current_hints(shell, theme_name));
  GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(shell.app));
  if (!bus) return;
  g_dbus_connection_signal_subscribe(bus, kPortalName, kSettingsInterface, "SettingChanged", kPortalPath, kAppearance,
                                     G_DBUS_SIGNAL_FLAGS_NONE, on_setting_changed, &shell, nullptr);
  g_dbus_connection_call(bus, kPortalName, kPortalPath, kSettingsInterface, "Read",
                         g_variant_new("(ss)", kAppearance, kColorScheme), G_VARIANT_TYPE("(v)"),
                         // Asked only when it runs: asking never starts a portal service (and its
                         // back ends) on a desktop that has not started one of its own.
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, 3000, nullptr, on_read, &shell);
}

void tell_page_color_scheme(Shell& shell, WindowEntry& entry) {
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(entry.view);
  if (entry.scheme_script) webkit_user_content_manager_remove_script(manager, entry.scheme_script.get());
  entry.scheme_script.reset(webkit_user_script_new(script_source(shell.color_scheme).c_str(),
                                                   WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(manager, entry.scheme_script.get());
}

}  // namespace nw::platform
