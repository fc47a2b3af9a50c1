// The application's menu, defined once: the menu bar where the desktop draws the title bar, and
// the header bar's primary menu where the window draws its own (chrome_gtk.cpp). Edit items act
// on the focused page; their keys are the page's own (WebKit handles Ctrl+Z, Ctrl+X, ... in
// editable text), so they are only shown.
#include <string>
#include <string_view>
#include <vector>

#include "platform/gtk/shell_gtk.h"

namespace nw::platform {

namespace {

// The window with the keyboard focus, else the one shown that had it last. GTK's own active window
// is the one focused or added last: the overlay, made hidden after the main window took the
// focus, would take Ctrl+W and the menu's items until the main window was focused again.
GtkWindow* active_window(Shell& shell) {
  GtkWindow* shown = nullptr;
  for (GList* item = gtk_application_get_windows(shell.app); item; item = item->next) {
    auto* window = GTK_WINDOW(item->data);
    if (gtk_window_is_active(window)) return window;
    if (!shown && gtk_widget_get_visible(GTK_WIDGET(window))) shown = window;
  }
  return shown;
}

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

void about(Shell& shell) {
  gtk_show_about_dialog(active_window(shell), "program-name", shell.config.product_name.c_str(), "version",
                        shell.config.version.c_str(), "logo-icon-name", "applications-graphics", nullptr);
}

void with_active(Shell& shell, void (*act)(GtkWindow*)) {
  if (GtkWindow* window = active_window(shell)) act(window);
}

void toggle_fullscreen(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN))
    gtk_window_unfullscreen(window);
  else
    gtk_window_fullscreen(window);
}

void toggle_zoom(GtkWindow* window) {
  if (gtk_window_is_maximized(window))
    gtk_window_unmaximize(window);
  else
    gtk_window_maximize(window);
}

void minimize(Shell& shell) { with_active(shell, gtk_window_iconify); }
void quit(Shell& shell) { g_application_quit(G_APPLICATION(shell.app)); }
void close_window(Shell& shell) { with_active(shell, gtk_window_close); }
void undo(Shell& shell) { edit(shell, WEBKIT_EDITING_COMMAND_UNDO); }
void redo(Shell& shell) { edit(shell, WEBKIT_EDITING_COMMAND_REDO); }
void cut(Shell& shell) { edit(shell, WEBKIT_EDITING_COMMAND_CUT); }
void copy(Shell& shell) { edit(shell, WEBKIT_EDITING_COMMAND_COPY); }
void paste(Shell& shell) { edit(shell, WEBKIT_EDITING_COMMAND_PASTE); }
void select_all(Shell& shell) { edit(shell, WEBKIT_EDITING_COMMAND_SELECT_ALL); }
void fullscreen(Shell& shell) { with_active(shell, toggle_fullscreen); }
void zoom(Shell& shell) { with_active(shell, toggle_zoom); }
void capture_last(Shell& shell) {
  // The menu's item; over the bus the user is asked in the main window first.
  if (in_remote_call()) {
    ask_capture_last(shell);
  } else if (shell.config.capture_last) {
    shell.config.capture_last(AppHandle{&shell});
  }
}

void open_settings(Shell& shell) {
  present_main(shell, GDK_CURRENT_TIME);
  if (shell.config.open_settings) shell.config.open_settings(AppHandle{&shell});
}

void open_pictures(Shell& shell) {
  if (shell.config.open_pictures) shell.config.open_pictures(AppHandle{&shell});
}

void capture_region(Shell& shell) {
  if (shell.config.capture) shell.config.capture(AppHandle{&shell});
}
void capture_window(Shell& shell) {
  if (shell.config.capture_window) shell.config.capture_window(AppHandle{&shell});
}
template <int Delay>
void capture_screen(Shell& shell) {
  if (shell.config.capture_screen) shell.config.capture_screen(AppHandle{&shell}, Delay);
}

// Whether another process may run an action over the bus: only those that change how windows
// show. Capturing, editing and quitting are the user's own (the menu and its keys).
enum class FromBus { Allowed, Refused };

// Adapts a menu action to GAction's activate signature; the user data is the shell.
template <void (*Run)(Shell&), FromBus bus = FromBus::Refused>
void activate(GSimpleAction* action, GVariant*, gpointer shell) {
  if (bus == FromBus::Refused && in_remote_call()) {
    g_warning("refused the action \"%s\" asked by another process", g_action_get_name(G_ACTION(action)));
    return;
  }
  Run(*static_cast<Shell*>(shell));
}

const GActionEntry kActions[] = {
    {"about", activate<about, FromBus::Allowed>, nullptr, nullptr, nullptr, {}},
    {"hide", activate<minimize, FromBus::Allowed>, nullptr, nullptr, nullptr, {}},
    {"quit", activate<quit>, nullptr, nullptr, nullptr, {}},
    {"close-window", activate<close_window>, nullptr, nullptr, nullptr, {}},
    {"undo", activate<undo>, nullptr, nullptr, nullptr, {}},
    {"redo", activate<redo>, nullptr, nullptr, nullptr, {}},
    {"cut", activate<cut>, nullptr, nullptr, nullptr, {}},
    {"copy", activate<copy>, nullptr, nullptr, nullptr, {}},
    {"paste", activate<paste>, nullptr, nullptr, nullptr, {}},
    {"select-all", activate<select_all>, nullptr, nullptr, nullptr, {}},
    {"fullscreen", activate<fullscreen, FromBus::Allowed>, nullptr, nullptr, nullptr, {}},
    {"minimize", activate<minimize, FromBus::Allowed>, nullptr, nullptr, nullptr, {}},
    {"zoom", activate<zoom, FromBus::Allowed>, nullptr, nullptr, nullptr, {}},
    // Decides for itself: from the bus it asks the user first.
    {"capture-last", activate<capture_last, FromBus::Allowed>, nullptr, nullptr, nullptr, {}},
    {"open-pictures", activate<open_pictures>, nullptr, nullptr, nullptr, {}},
    {"settings", activate<open_settings>, nullptr, nullptr, nullptr, {}},
    {"capture-region", activate<capture_region>, nullptr, nullptr, nullptr, {}},
    {"capture-window", activate<capture_window>, nullptr, nullptr, nullptr, {}},
    {"capture-screen", activate<capture_screen<0>>, nullptr, nullptr, nullptr, {}},
    {"capture-screen-3", activate<capture_screen<3>>, nullptr, nullptr, nullptr, {}},
    {"capture-screen-5", activate<capture_screen<5>>, nullptr, nullptr, nullptr, {}},
};

// Where an item is offered: the header bar's window buttons and the page's own keys stand in for
// the rest in the primary menu.
enum class Shown { Everywhere, MenuBarOnly };

struct MenuItem {
  std::string label;  // empty: starts a new section
  const char* action;
  const char* accel;
  Shown shown = Shown::Everywhere;
  bool in_tray = false;  // offered by the status icon's menu too
};

struct Menu {
  const char* label;  // nullptr: the product's name
  std::vector<MenuItem> items;
};

const MenuItem kSeparator{"", nullptr, nullptr};

// The whole menu, in the menu bar's order.
std::vector<Menu> menu_definition(const std::string& name) {
  return {
      {nullptr,
       {{"About " + name, "app.about", nullptr},
        {"Settings...", "app.settings", "<Primary>comma"},
        kSeparator,
        {"Hide " + name, "app.hide", nullptr, Shown::MenuBarOnly},
        kSeparator,
        {"Quit " + name, "app.quit", "<Primary>q"}}},
      {"File",
       {{"Capture region", "app.capture-region", nullptr, Shown::Everywhere, true},
        {"Capture window", "app.capture-window", nullptr, Shown::Everywhere, true},
        {"Capture screen", "app.capture-screen", nullptr, Shown::Everywhere, true},
        {"Capture with delay: 3 s", "app.capture-screen-3", nullptr, Shown::Everywhere, true},
        {"Capture with delay: 5 s", "app.capture-screen-5", nullptr, Shown::Everywhere, true},
        {"Capture the last region again", "app.capture-last", nullptr},
        kSeparator,
        {"Open Pictures...", "app.open-pictures", "<Primary>o"},
        kSeparator,
        {"Close Window", "app.close-window", "<Primary>w", Shown::MenuBarOnly}}},
      {"Edit",
       {{"Undo", "app.undo", "<Primary>z", Shown::MenuBarOnly},
        {"Redo", "app.redo", "<Primary><Shift>z", Shown::MenuBarOnly},
        kSeparator,
        {"Cut", "app.cut", "<Primary>x", Shown::MenuBarOnly},
        {"Copy", "app.copy", "<Primary>c", Shown::MenuBarOnly},
        {"Paste", "app.paste", "<Primary>v", Shown::MenuBarOnly},
        {"Select All", "app.select-all", "<Primary>a", Shown::MenuBarOnly}}},
      {"View", {{"Toggle Full Screen", "app.fullscreen", "F11"}}},
      {"Window",
       {{"Minimize", "app.minimize", nullptr, Shown::MenuBarOnly},
        {"Zoom", "app.zoom", nullptr, Shown::MenuBarOnly},
        kSeparator,
        {"Close Window", "app.close-window", "<Primary>w", Shown::MenuBarOnly}}},
  };
}

// Appends `items` to `menu` as sections (a separator starts the next one); empty sections are left out.
void append_sections(GMenu* menu, const std::vector<MenuItem>& items, bool primary) {
  g_autoptr(GMenu) section = g_menu_new();
  auto close_section = [&] {
    if (g_menu_model_get_n_items(G_MENU_MODEL(section)) > 0)
      g_menu_append_section(menu, nullptr, G_MENU_MODEL(section));
    g_clear_object(&section);
    section = g_menu_new();
  };
  for (const MenuItem& item : items) {
    if (item.label.empty()) {
      close_section();
      continue;
    }
    if (primary && item.shown == Shown::MenuBarOnly) continue;
    g_autoptr(GMenuItem) entry = g_menu_item_new(item.label.c_str(), item.action);
    if (item.accel) g_menu_item_set_attribute(entry, "accel", "s", item.accel);
    g_menu_append_item(section, entry);
  }
  close_section();
}

// The menu bar: one submenu per menu.
GMenu* menu_bar(const std::vector<Menu>& menus, const std::string& name) {
  GMenu* bar = g_menu_new();
  for (const Menu& menu : menus) {
    g_autoptr(GMenu) submenu = g_menu_new();
    append_sections(submenu, menu.items, false);
    g_menu_append_submenu(bar, menu.label ? menu.label : name.c_str(), G_MENU_MODEL(submenu));
  }
  return bar;
}

// The primary menu: the File menu's entries first, then the rest, each menu in sections of its own,
// the product's menu (About, Quit) last.
GMenu* primary_menu(const std::vector<Menu>& menus) {
  GMenu* primary = g_menu_new();
  for (size_t i = 1; i < menus.size(); ++i) append_sections(primary, menus[i].items, true);
  append_sections(primary, menus[0].items, true);
  return primary;
}

void set_keys(GtkApplication* app, const std::vector<Menu>& menus) {
  for (const Menu& menu : menus) {
    for (const MenuItem& item : menu.items) {
      if (item.label.empty() || !item.accel) continue;
      // The Edit keys are the page's own (see the top of this file).
      if (menu.label && std::string_view(menu.label) == "Edit") continue;
      const char* keys[] = {item.accel, nullptr};
      gtk_application_set_accels_for_action(app, item.action, keys);
    }
  }
}

}  // namespace

std::vector<TrayEntry> tray_entries(const Shell& shell) {
  std::vector<TrayEntry> entries;
  for (const Menu& menu : menu_definition(shell.config.product_name)) {
    for (const MenuItem& item : menu.items) {
      // The application's actions by their names within its action group ("app." dropped).
      if (item.in_tray) entries.push_back({item.label, std::string(item.action).substr(4)});
    }
  }
  return entries;
}

void install_menu(Shell& shell) {
  g_action_map_add_action_entries(G_ACTION_MAP(shell.app), kActions, G_N_ELEMENTS(kActions), &shell);
  const std::string& name = shell.config.product_name;
  const std::vector<Menu> menus = menu_definition(name);
  g_autoptr(GMenu) bar = menu_bar(menus, name);
  gtk_application_set_menubar(shell.app, G_MENU_MODEL(bar));
  shell.primary_menu.reset(G_OBJECT(primary_menu(menus)));
  set_keys(shell.app, menus);
}

}  // namespace nw::platform
