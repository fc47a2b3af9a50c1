// The main window's title bar by the desktop's conventions (desktop_look.h): where the desktop's
// own programs draw a header bar, the window draws one with its title, the window buttons the
// desktop's gtk-decoration-layout names and the primary menu; elsewhere the desktop's window
// manager draws the title bar and the menu bar stands under it. Either way there is one title bar.
#include "platform/desktop.h"
#include "platform/gtk/shell_gtk.h"

namespace nw::platform {

namespace {

GtkWidget* primary_menu_button(Shell& shell) {
  GtkWidget* button = gtk_menu_button_new();
  gtk_widget_set_tooltip_text(button, "Main Menu");
  gtk_widget_set_can_focus(button, FALSE);
  gtk_button_set_image(GTK_BUTTON(button), gtk_image_new_from_icon_name("open-menu-symbolic", GTK_ICON_SIZE_BUTTON));
  gtk_menu_button_set_menu_model(GTK_MENU_BUTTON(button), G_MENU_MODEL(shell.primary_menu.get()));
  // A popover is drawn inside the window's own surface; a menu window of its own would leave the
  // page's pixels under it to be repainted when it closes.
  gtk_menu_button_set_use_popover(GTK_MENU_BUTTON(button), TRUE);
  AtkObject* accessible = gtk_widget_get_accessible(button);
  if (accessible) atk_object_set_name(accessible, "Main Menu");
  return button;
}

gboolean toggle_menu(GtkToggleButton* button) {
  gtk_toggle_button_set_active(button, !gtk_toggle_button_get_active(button));
  return TRUE;
}

// F10 opens the primary menu, as it opens a menu bar.
void open_menu_with_f10(GtkWindow* window, GtkWidget* button) {
  g_autoptr(GtkAccelGroup) keys = gtk_accel_group_new();
  gtk_accel_group_connect(keys, GDK_KEY_F10, GdkModifierType(0), GtkAccelFlags(0),
                          g_cclosure_new_swap(G_CALLBACK(toggle_menu), button, nullptr));
  gtk_window_add_accel_group(window, keys);
}

void add_header_bar(Shell& shell, GtkWindow* window) {
  GtkWidget* bar = gtk_header_bar_new();
  gtk_header_bar_set_title(GTK_HEADER_BAR(bar), shell.config.title.c_str());
  gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(bar), TRUE);
  GtkWidget* menu = primary_menu_button(shell);
  gtk_header_bar_pack_end(GTK_HEADER_BAR(bar), menu);
  open_menu_with_f10(window, menu);
  gtk_widget_show_all(bar);
  gtk_window_set_titlebar(window, bar);
  // The header bar's menu replaces the menu bar.
  if (GTK_IS_APPLICATION_WINDOW(window)) gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window), FALSE);
}

// Without a compositor, a menu that closes over the page uncovers pixels only the page can paint
// again, and the web view repaints only what its page changed: the menu's rectangle stayed on
// screen. Once a menu's window is off the screen (the X server has unmapped it), the windows'
// pages are drawn again; drawn any earlier, the page went under the menu still there.
gboolean on_popup_unmapped(GSignalInvocationHint*, guint, const GValue* params, gpointer data) {
  GObject* instance = static_cast<GObject*>(g_value_get_object(&params[0]));
  if (!GTK_IS_WINDOW(instance) || gtk_window_get_window_type(GTK_WINDOW(instance)) != GTK_WINDOW_POPUP) return TRUE;
  auto& shell = *static_cast<Shell*>(data);
  for (auto& [label, entry] : shell.windows) {
    if (entry.view) gtk_widget_queue_draw(GTK_WIDGET(entry.view));
  }
  return TRUE;  // stays for every later menu
}

void redraw_pages_after_menus(Shell& shell) {
  static bool hooked = false;
  if (hooked) return;
  hooked = true;
  g_signal_add_emission_hook(g_signal_lookup("unmap-event", GTK_TYPE_WIDGET), 0, on_popup_unmapped, &shell, nullptr);
}

}  // namespace

void add_window_chrome(Shell& shell, GtkWindow* window) {
  if (window_chrome() == WindowChrome::HeaderBar) {
    add_header_bar(shell, window);
    return;
  }
  // The window manager's title bar over the menu bar GtkApplicationWindow shows from the
  // application's menu model.
  if (GTK_IS_APPLICATION_WINDOW(window)) gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window), TRUE);
  redraw_pages_after_menus(shell);
}

}  // namespace nw::platform
