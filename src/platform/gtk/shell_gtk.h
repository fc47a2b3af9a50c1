#pragma once
// Internals shared by the GTK/WebKitGTK files of the shell.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/owned.h"
#include "platform/desktop_look.h"
#include "platform/shell.h"

namespace nw::platform {

// A hidden window shown once outside the screen for its page to paint (window_unseen_gtk.cpp).
struct UnseenPaint {
  bool active = false;        // asked for and not over
  bool shown = false;         // the window is shown outside the screen (else its page is loading)
  bool page_painted = false;  // its page has produced a frame since
  std::chrono::milliseconds limit{0};
  guint timer = 0;          // ends it at the limit
  gulong load_handler = 0;  // on the view, shows the window once its page has loaded
  gulong draw_handler = 0;  // on the view, ends it once the view has drawn that frame
};

struct WindowEntry {
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  GtkWidget* backdrop = nullptr;  // drawing area under a transparent page
  // The still it shows, converted once for cairo: the page redraws at every pointer move during
  // a drag, and the backdrop under it with it.
  UniqueHandle<cairo_surface_t*, cairo_surface_destroy> backdrop_surface;
  guint32 last_press_time = 0;
  guint last_press_button = 1;
  gdouble last_press_x = 0;
  gdouble last_press_y = 0;
  // A press in the drag region arms a window move, which starts once the pointer moves, so
  // a double click still reaches the page as one.
  bool drag_armed = false;
  // A right press hides the page's tooltip until the pointer moves on (on_button_press).
  bool tooltip_held = false;
  // The page's colour scheme, given to it at each load (color_scheme_gtk.cpp).
  UniqueHandle<WebKitUserScript*, webkit_user_script_unref> scheme_script;
  // Where the window was when it was hidden: a window manager places a window shown again as
  // if it were new. Cleared when the window is moved on purpose.
  std::optional<std::pair<int, int>> hidden_at;
  UnseenPaint unseen;
};

struct PreviewView;  // the live preview's view and watch (webkit/preview_webkit.cpp)

struct Shell {
  ShellConfig config;
  GtkApplication* app = nullptr;
  WebKitWebContext* context = nullptr;
  std::map<std::string, WindowEntry, std::less<>> windows;
  bool started = false;
  std::string start_error;
  bool keep_running = false;
  // The status-notifier icon, made when the main window is.
  UniqueHandle<GObject*, g_object_unref> status_icon;
  // The preview over the main window's page, made when the page first shows one.
  std::shared_ptr<PreviewView> preview;
  // The menu of the header bar's primary menu button (the menu bar's entries, menu_gtk.cpp).
  UniqueHandle<GObject*, g_object_unref> primary_menu;
  // The desktop's light or dark preference and what the windows follow (color_scheme_gtk.cpp).
  ColorScheme color_scheme = ColorScheme::Light;
  std::optional<uint32_t> portal_scheme;
  bool gtk_prefers_dark = false;  // GTK's own setting, before the portal's preference was applied
  // The folder of the pictures the Open dialog took last (file_dialog_gtk.cpp); empty at first.
  std::filesystem::path last_open_folder;
};

// the application and what other processes may ask of it (remote_calls_gtk.cpp)
GtkApplication* new_application(const std::string& id);
// Whether the action or command line being handled came from another process over the bus.
bool in_remote_call();
// Shows the main window and lets its page ask the user before capturing the last region again.
void ask_capture_last(Shell& shell);
// Calls to GTK's profiler object from the bus are answered as to no object at all.
void refuse_profiler_calls(GtkApplication* app);

// web context and views
WebKitWebContext* create_web_context(Shell& shell);
WebKitWebView* create_web_view(Shell& shell, const std::string& label, bool transparent);
void load_page(Shell& shell, WebKitWebView* view, const std::string& page);
// Files dropped on `view` from another program are taken in as `notewick FILE...` takes them
// (file_drop_webkit.cpp).
void take_file_drops(Shell& shell, WebKitWebView* view);
// The same for the live preview over the main window's page, which is told ("files_over_preview")
// while files are dragged over the preview, where it sees no drag.
void take_file_drops_over_preview(Shell& shell, WebKitWebView* view);

// bridge
void install_bridge(Shell& shell, WebKitUserContentManager* manager, const std::string& label);
void send_event(WebKitWebView* view, const std::string& detail_json);

// schemes
void register_schemes(Shell& shell, WebKitWebContext* context);
inline constexpr const char* kPageScheme = "notewick";
inline constexpr const char* kAssetScheme = "asset";

// windows
Result<void> create_window(Shell& shell, const WindowSettings& settings);
WindowEntry* find_window(Shell& shell, std::string_view label);
void start_window_drag(Shell& shell, const std::string& label, bool toggle_maximize);
WindowEntry* window_of_widget(Shell& shell, GtkWidget* widget);
// Hides a window painting unseen and gives it back to the window manager; any other use of the
// window ends such a paint first.
void end_unseen_paint(WindowEntry& entry);

// menu
void install_menu(Shell& shell);
// The menu's entries the status icon offers as well, in the menu's order (the capture entries).
struct TrayEntry {
  std::string label;
  std::string action;  // an action of the application (GActionGroup name, without "app.")
};
std::vector<TrayEntry> tray_entries(const Shell& shell);

// The main window's title bar and menu as the desktop has them (chrome_gtk.cpp): a header bar
// with the primary menu, or the desktop's title bar with the menu bar.
void add_window_chrome(Shell& shell, GtkWindow* window);

// The desktop's light or dark preference (color_scheme_gtk.cpp): read at start-up and followed
// while running; each page gets it before its scripts run and as the event "color_scheme".
void follow_color_scheme(Shell& shell);
void tell_page_color_scheme(Shell& shell, WindowEntry& entry);

// lifecycle
void present_main(Shell& shell, guint32 time);
// Handles a request to close the main window; TRUE keeps the window.
gboolean close_main(Shell& shell);
void apply_keep_running(Shell& shell);

// status-notifier icon
void show_status_icon(Shell& shell, bool visible);
// Whether a status-notifier host (a panel that shows such icons) is running.
bool status_notifier_host_present();

// test builds let WebKit's WebDriver drive the app; builds that users run never do
bool automation_allowed();
// The GApplication identity: the identifier itself for the binary users run; the test binary
// has its own, so tests never talk to a user's running instance (or to each other).
std::string application_id(const std::string& identifier);

}  // namespace nw::platform
