// A hidden window's page painted once where nobody sees it. A web view that was loaded hidden
// has never laid out, painted or set up its drawing at its window's size, and at 4K that first
// frame took 250-300 ms after the window first showed; once it has drawn, a show takes a warm
// frame's time.
#include <gdk/gdkx.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "platform/gtk/shell_gtk.h"
#include "platform/main_thread.h"

namespace nw::platform {

namespace {

// Resolves after the page's next two rendering updates: the first frame has been produced then.
constexpr const char* kTwoFrames =
    "await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));";

// The window by label, looked up again at each callback: it may be gone or shown by then.
struct Target {
  Shell* shell;
  std::string label;
};

WindowEntry* painting(const Target& target) {
  WindowEntry* entry = find_window(*target.shell, target.label);
  return entry != nullptr && entry->unseen.active ? entry : nullptr;
}

void delete_target(gpointer data) { delete static_cast<Target*>(data); }
void delete_target_closure(gpointer data, GClosure*) { delete_target(data); }

gboolean end_at_limit(gpointer data) {
  if (WindowEntry* entry = painting(*static_cast<Target*>(data))) {
    entry->unseen.timer = 0;
    end_unseen_paint(*entry);
  }
  return G_SOURCE_REMOVE;
}

gboolean end_when_idle(gpointer data) {
  if (WindowEntry* entry = painting(*static_cast<Target*>(data))) end_unseen_paint(*entry);
  return G_SOURCE_REMOVE;
}

// Not from inside the view's own drawing.
void end_soon(const Target& target) {
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, end_when_idle, new Target(target), delete_target);
}

// The UI process has drawn the view after its page produced a frame: that frame is on the window.
gboolean after_view_draw(GtkWidget*, cairo_t*, gpointer data) {
  const auto& target = *static_cast<Target*>(data);
  if (WindowEntry* entry = painting(target); entry != nullptr && entry->unseen.page_painted) end_soon(target);
  return FALSE;
}

void on_frames_done(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Target> target(static_cast<Target*>(data));
  g_autoptr(GError) error = nullptr;
  g_autoptr(JSCValue) value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  WindowEntry* entry = painting(*target);
  if (entry == nullptr) return;
  entry->unseen.page_painted = true;
  // A page that cannot run the script gives no frame to wait for.
  if (error != nullptr) end_soon(*target);
}

// Outside the screen, to its left by the window's own width (X11 coordinates are 16-bit), and
// unmanaged: no window manager places, raises or focuses it, nor fades or frames it.
void show_unseen(const Target& target, WindowEntry& entry) {
  GtkWidget* widget = GTK_WIDGET(entry.window);
  gdk_window_set_override_redirect(gtk_widget_get_window(widget), TRUE);
  int width = 0, height = 0;
  gtk_widget_get_size_request(widget, &width, &height);
  if (width <= 0) gtk_window_get_size(entry.window, &width, &height);
  gtk_window_move(entry.window, std::max(-width - 1, -32768), 0);
  entry.unseen.shown = true;
  entry.unseen.draw_handler = g_signal_connect_data(entry.view, "draw", G_CALLBACK(after_view_draw), new Target(target),
                                                    delete_target_closure, G_CONNECT_AFTER);
  entry.unseen.timer = g_timeout_add_full(G_PRIORITY_DEFAULT, guint(entry.unseen.limit.count()), end_at_limit,
                                          new Target(target), delete_target);
  gtk_widget_show(widget);
  webkit_web_view_call_async_javascript_function(entry.view, kTwoFrames, -1, nullptr, nullptr, nullptr, nullptr,
                                                 on_frames_done, new Target(target));
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  const Target target = *static_cast<Target*>(data);  // a copy: disconnecting frees `data`
  WindowEntry* entry = painting(target);
  if (entry == nullptr || entry->unseen.shown) return;
  g_signal_handler_disconnect(entry->view, std::exchange(entry->unseen.load_handler, 0));
  show_unseen(target, *entry);
}

}  // namespace

void end_unseen_paint(WindowEntry& entry) {
  if (!entry.unseen.active) return;
  UnseenPaint ended = std::exchange(entry.unseen, UnseenPaint{});
  if (ended.timer != 0) g_source_remove(ended.timer);
  if (ended.load_handler != 0) g_signal_handler_disconnect(entry.view, ended.load_handler);
  if (ended.draw_handler != 0) g_signal_handler_disconnect(entry.view, ended.draw_handler);
  if (!ended.shown) return;
  GtkWidget* widget = GTK_WIDGET(entry.window);
  gtk_widget_hide(widget);
  gdk_window_set_override_redirect(gtk_widget_get_window(widget), FALSE);
}

Result<void> window_paint_unseen(AppHandle app, std::string_view label, std::chrono::milliseconds limit) {
  return run_on_main<Result<void>>([app, label, limit]() -> Result<void> {
    WindowEntry* entry = find_window(*app.shell, label);
    if (entry == nullptr) return fail("no window labelled " + std::string(label));
    GtkWidget* widget = GTK_WIDGET(entry->window);
    if (entry->unseen.active || gtk_widget_get_visible(widget)) return {};
    gtk_widget_realize(widget);
    GdkWindow* window = gtk_widget_get_window(widget);
    // Only X11 lets a window be shown outside the screen and past the window manager.
    if (window == nullptr || !GDK_IS_X11_WINDOW(window)) return {};
    entry->unseen = UnseenPaint{.active = true, .limit = limit};
    const Target target{app.shell, std::string(label)};
    if (!webkit_web_view_is_loading(entry->view)) {
      show_unseen(target, *entry);
      return {};
    }
    entry->unseen.load_handler = g_signal_connect_data(entry->view, "load-changed", G_CALLBACK(on_load_changed),
                                                       new Target(target), delete_target_closure, GConnectFlags(0));
    return {};
  });
}

}  // namespace nw::platform
