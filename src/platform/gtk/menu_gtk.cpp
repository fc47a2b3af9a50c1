// The standard menu bar. Edit items act on the focused page; their keys are the
// page's own (WebKit handles Ctrl+Z, Ctrl+X, ... in editable text), so they are only shown.
#include "platform/gtk/shell_gtk.h"

namespace nw::platform {

namespace {

GtkWindow* active_window(Shell& shell) { return gtk_application_get_active_window(shell.app); }

WebKitWebView* active_view(Shell& shell) {
  GtkWindow* window = active_window(shell);
  for (auto& [label, entry] : shell.windows) {
    if (entry.window == window) return entry.view;
  }
  return nullptr;
}

void edit(Shell& shell, const char* command) {
  if (WebKitWebView* view = active_view(shell)) webkit_web_view_execute_editing_command(view, command);
}

struct ActionSpec {
  const char* name;
  void (*run)(Shell&);
};

void about(Shell& shell) {
  gtk_show_about_dialog(active_window(shell), "program-name", shell.config.product_name.c_str(), "version",
                        shell.config.version.c_str(), "logo-icon-name", "applications-graphics", nullptr);
}

void with_active(Shell& shell, void (*act)(GtkWindow*)) {
  if (GtkWindow* window = active_window(shell)) act(window);
}

const ActionSpec kActions[] = {
    {"about", about},
    {"hide", [](Shell& s) { with_active(s, gtk_window_iconify); }},
    {"quit", [](Shell& s) { g_application_quit(G_APPLICATION(s.app)); }},
    {"close-window", [](Shell& s) { with_active(s, gtk_window_close); }},
    {"undo", [](Shell& s) { edit(s, WEBKIT_EDITING_COMMAND_UNDO); }},
    {"redo", [](Shell& s) { edit(s, WEBKIT_EDITING_COMMAND_REDO); }},
    {"cut", [](Shell& s) { edit(s, WEBKIT_EDITING_COMMAND_CUT); }},
    {"copy", [](Shell& s) { edit(s, WEBKIT_EDITING_COMMAND_COPY); }},
    {"paste", [](Shell& s) { edit(s, WEBKIT_EDITING_COMMAND_PASTE); }},
    {"select-all", [](Shell& s) { edit(s, WEBKIT_EDITING_COMMAND_SELECT_ALL); }},
    {"fullscreen",
     [](Shell& s) {
       with_active(s, [](GtkWindow* w) {
         GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
         if (gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN)) gtk_window_unfullscreen(w);
         else gtk_window_fullscreen(w);
       });
     }},
    {"minimize", [](Shell& s) { with_active(s, gtk_window_iconify); }},
    {"zoom",
     [](Shell& s) {
       with_active(s, [](GtkWindow* w) {
         if (gtk_window_is_maximized(w)) gtk_window_unmaximize(w);
         else gtk_window_maximize(w);
       });
     }},
};

struct MenuItem {
  const char* label;  // nullptr starts a new section
  const char* action;
  const char* accel;
};

GMenu* build_menu(std::initializer_list<MenuItem> items) {
  GMenu* menu = g_menu_new();
  GMenu* section = g_menu_new();
  for (const MenuItem& item : items) {
    if (!item.label) {
      g_menu_append_section(menu, nullptr, G_MENU_MODEL(section));
      g_object_unref(section);
      section = g_menu_new();
      continue;
    }
    GMenuItem* entry = g_menu_item_new(item.label, item.action);
    if (item.accel) g_menu_item_set_attribute(entry, "accel", "s", item.accel);
    g_menu_append_item(section, entry);
    g_object_unref(entry);
  }
  g_menu_append_section(menu, nullptr, G_MENU_MODEL(section));
  g_object_unref(section);
  return menu;
}

void add_submenu(GMenu* bar, const char* label, GMenu* menu) {
  g_menu_append_submenu(bar, label, G_MENU_MODEL(menu));
  g_object_unref(menu);
}

}  // namespace

void install_menu(Shell& shell) {
  for (const ActionSpec& spec : kActions) {
    GSimpleAction* action = g_simple_action_new(spec.name, nullptr);
    g_signal_connect(action, "activate", G_CALLBACK(+[](GSimpleAction* a, GVariant*, gpointer data) {
                       const char* name = g_action_get_name(G_ACTION(a));
                       for (const ActionSpec& candidate : kActions) {
                         if (g_str_equal(candidate.name, name)) candidate.run(*static_cast<Shell*>(data));
                       }
                     }),
                     &shell);
    g_action_map_add_action(G_ACTION_MAP(shell.app), G_ACTION(action));
    g_object_unref(action);
  }
  const std::string& name = shell.config.product_name;
  const std::string about = "About " + name, hide = "Hide " + name, quit = "Quit " + name;
  GMenu* bar = g_menu_new();
  add_submenu(bar, name.c_str(),
              build_menu({{about.c_str(), "app.about", nullptr},
                          {nullptr, nullptr, nullptr},
                          {hide.c_str(), "app.hide", nullptr},
                          {nullptr, nullptr, nullptr},
                          {quit.c_str(), "app.quit", "<Primary>q"}}));
  add_submenu(bar, "File", build_menu({{"Close Window", "app.close-window", "<Primary>w"}}));
  add_submenu(bar, "Edit",
              build_menu({{"Undo", "app.undo", "<Primary>z"},
                          {"Redo", "app.redo", "<Primary><Shift>z"},
                          {nullptr, nullptr, nullptr},
                          {"Cut", "app.cut", "<Primary>x"},
                          {"Copy", "app.copy", "<Primary>c"},
                          {"Paste", "app.paste", "<Primary>v"},
                          {"Select All", "app.select-all", "<Primary>a"}}));
  add_submenu(bar, "View", build_menu({{"Toggle Full Screen", "app.fullscreen", "F11"}}));
  add_submenu(bar, "Window",
              build_menu({{"Minimize", "app.minimize", nullptr},
                          {"Zoom", "app.zoom", nullptr},
                          {nullptr, nullptr, nullptr},
                          {"Close Window", "app.close-window", "<Primary>w"}}));
  gtk_application_set_menubar(shell.app, G_MENU_MODEL(bar));
  g_object_unref(bar);
  const char* quit_keys[] = {"<Primary>q", nullptr};
  const char* close_keys[] = {"<Primary>w", nullptr};
  const char* fullscreen_keys[] = {"F11", nullptr};
  gtk_application_set_accels_for_action(shell.app, "app.quit", quit_keys);
  gtk_application_set_accels_for_action(shell.app, "app.close-window", close_keys);
  gtk_application_set_accels_for_action(shell.app, "app.fullscreen", fullscreen_keys);
}

}  // namespace nw::platform
