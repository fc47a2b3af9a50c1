// The status-notifier icon (libayatana-appindicator): Open, the capture entries of the File menu, Quit.
#include <libayatana-appindicator/app-indicator.h>

#include "platform/gtk/shell_gtk.h"

namespace nw::platform {

namespace {

constexpr int kHostQueryTimeoutMs = 500;

void on_open(GtkMenuItem*, gpointer data) { present_main(*static_cast<Shell*>(data), GDK_CURRENT_TIME); }

void on_capture(GtkMenuItem*, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  if (shell.config.capture) shell.config.capture(AppHandle{&shell});
}

void on_capture_window(GtkMenuItem*, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  if (shell.config.capture_window) shell.config.capture_window(AppHandle{&shell});
}

template <int Delay>
void on_capture_screen(GtkMenuItem*, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  if (shell.config.capture_screen) shell.config.capture_screen(AppHandle{&shell}, Delay);
}

void on_quit(GtkMenuItem*, gpointer data) { g_application_quit(G_APPLICATION(static_cast<Shell*>(data)->app)); }

void add_item(GtkMenuShell* menu, const char* label, GCallback activate, Shell& shell) {
  GtkWidget* item = gtk_menu_item_new_with_label(label);
  g_signal_connect(item, "activate", activate, &shell);
  gtk_menu_shell_append(menu, item);
}

GObject* create_status_icon(Shell& shell) {
  AppIndicator* indicator = app_indicator_new(shell.config.identifier.c_str(), shell.config.identifier.c_str(),
                                              APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  app_indicator_set_title(indicator, shell.config.product_name.c_str());
  GtkWidget* menu = gtk_menu_new();
  auto* items = GTK_MENU_SHELL(menu);
  add_item(items, "Open", G_CALLBACK(on_open), shell);
  gtk_menu_shell_append(items, gtk_separator_menu_item_new());
  add_item(items, "Capture region", G_CALLBACK(on_capture), shell);
  add_item(items, "Capture window", G_CALLBACK(on_capture_window), shell);
  add_item(items, "Capture screen", G_CALLBACK(on_capture_screen<0>), shell);
  add_item(items, "Capture with delay: 3 s", G_CALLBACK(on_capture_screen<3>), shell);
  add_item(items, "Capture with delay: 5 s", G_CALLBACK(on_capture_screen<5>), shell);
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
