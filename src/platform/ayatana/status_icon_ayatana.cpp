// The status-notifier icon (libayatana-appindicator): Open, the capture entries of the File menu, Quit.
#include <libayatana-appindicator/app-indicator.h>

#include "platform/gtk/shell_gtk.h"
#include "platform/session.h"

namespace nw::platform {

namespace {

constexpr int kHostQueryTimeoutMs = 500;

void on_open(GtkMenuItem*, gpointer data) { present_main(*static_cast<Shell*>(data), GDK_CURRENT_TIME); }

// A menu entry's item runs the application's action of the same entry.
void on_entry(GtkMenuItem* item, gpointer data) {
  const char* action = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "nw-action"));
  g_action_group_activate_action(G_ACTION_GROUP(static_cast<Shell*>(data)->app), action, nullptr);
}

void on_quit(GtkMenuItem*, gpointer data) { g_application_quit(G_APPLICATION(static_cast<Shell*>(data)->app)); }

void add_item(GtkMenuShell* menu, const char* label, GCallback activate, Shell& shell) {
  GtkWidget* item = gtk_menu_item_new_with_label(label);
  g_signal_connect(item, "activate", activate, &shell);
  gtk_menu_shell_append(menu, item);
}

// Where no status-notifier host is on the bus, the indicator falls back to a GtkStatusIcon, which
// lives in an X11 tray (an XEmbed panel) and has no Wayland counterpart: there it only warns
// (gtk_widget_get_scale_factor on a widget it never made). The indicator still watches for a host
// that comes later and shows itself there.
void no_fallback_on_wayland() {
  if (current_session() != Session::Wayland) return;
  auto* indicator_class = static_cast<AppIndicatorClass*>(g_type_class_ref(APP_INDICATOR_TYPE));
  indicator_class->fallback = nullptr;
  indicator_class->unfallback = nullptr;
  g_type_class_unref(indicator_class);  // the class stays: indicators of it exist from here on
}

GObject* create_status_icon(Shell& shell) {
  no_fallback_on_wayland();
  AppIndicator* indicator = app_indicator_new(shell.config.identifier.c_str(), shell.config.identifier.c_str(),
                                              APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  app_indicator_set_title(indicator, shell.config.product_name.c_str());
  GtkWidget* menu = gtk_menu_new();
  auto* items = GTK_MENU_SHELL(menu);
  add_item(items, "Open", G_CALLBACK(on_open), shell);
  gtk_menu_shell_append(items, gtk_separator_menu_item_new());
  // The File menu's capture entries, from the menu's one definition (menu_gtk.cpp).
  for (const TrayEntry& entry : tray_entries(shell)) {
    GtkWidget* item = gtk_menu_item_new_with_label(entry.label.c_str());
    g_object_set_data_full(G_OBJECT(item), "nw-action", g_strdup(entry.action.c_str()), g_free);
    g_signal_connect(item, "activate", G_CALLBACK(on_entry), &shell);
    gtk_menu_shell_append(items, item);
  }
  gtk_menu_shell_append(items, gtk_separator_menu_item_new());
  add_item(items, "Quit", G_CALLBACK(on_quit), shell);
  gtk_widget_show_all(menu);
  app_indicator_set_menu(indicator, GTK_MENU(menu));  // the indicator keeps the menu
  return G_OBJECT(indicator);
}

}  // namespace

void show_status_icon(Shell& shell, bool visible) {
  if (!shell.status_icon) shell.status_icon.reset(create_status_icon(shell));
  app_indicator_set_status(APP_INDICATOR(shell.status_icon.get()),
                           visible ? APP_INDICATOR_STATUS_ACTIVE : APP_INDICATOR_STATUS_PASSIVE);
}

bool status_notifier_host_present() {
  g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      bus, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", "org.kde.StatusNotifierWatcher", "IsStatusNotifierHostRegistered"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, kHostQueryTimeoutMs, nullptr, nullptr);
  if (!reply) return false;
  g_autoptr(GVariant) value = nullptr;
  g_variant_get(reply, "(v)", &value);
  return g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
}

}  // namespace nw::platform
