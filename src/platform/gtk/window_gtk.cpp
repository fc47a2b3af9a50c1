// The application's windows, looked up by label. Every operation runs on the main thread.
#include <algorithm>
#include <cstring>

#include "platform/desktop.h"
#include "platform/gtk/shell_gtk.h"
#include "platform/main_thread.h"
#include "platform/shortcut.h"

namespace nw::platform {

namespace {

Error no_window(std::string_view label) { return fail("no window labelled " + std::string(label)); }

// Runs `work` with the window of `label` on the main thread, once any unseen paint of it is over.
template <class T>
Result<T> with_window(AppHandle app, std::string_view label, std::function<Result<T>(WindowEntry&)> work) {
  return run_on_main<Result<T>>([&]() -> Result<T> {
    WindowEntry* entry = find_window(*app.shell, label);
    if (!entry) return no_window(label);
    end_unseen_paint(*entry);
    return work(*entry);
  });
}

void toggle_maximized(GtkWindow* window) {
  if (gtk_window_is_maximized(window))
    gtk_window_unmaximize(window);
  else
    gtk_window_maximize(window);
}

// Paints the still over the whole of `widget` (the window's area) with `op`.
void paint_still(GtkWidget* widget, cairo_t* cr, cairo_surface_t* still, cairo_operator_t op) {
  cairo_save(cr);
  if (desktop().still_drawing().stretch_to_window) {
    // The still has the output's own pixels, which may be a fractional multiple of the
    // window's: stretch it over the window, which covers the same output.
    cairo_scale(cr, double(gtk_widget_get_allocated_width(widget)) / double(cairo_image_surface_get_width(still)),
                double(gtk_widget_get_allocated_height(widget)) / double(cairo_image_surface_get_height(still)));
  } else {
    // Device pixels onto a logical surface: scale down by the window's scale factor.
    const int scale = gtk_widget_get_scale_factor(widget);
    cairo_scale(cr, 1.0 / scale, 1.0 / scale);
  }
  cairo_set_operator(cr, op);
  cairo_set_source_surface(cr, still, 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
}

// Under the page, before it draws. Where the window's frames are drawn in place (the still held
// by the X server), the opaque still covers whatever the last frame left there. In a
// double-buffered frame the area is cleared instead, so that neither the last frame's page (a
// selection since moved, its dimming) nor the still shows through it twice, and the still goes
// behind the page once it has drawn (draw_backdrop_behind).
gboolean draw_backdrop_under(GtkWidget* widget, cairo_t* cr, gpointer data) {
  auto* entry = static_cast<WindowEntry*>(data);
  cairo_surface_t* still = entry->backdrop_surface.get();
  if (still == nullptr) return FALSE;
  if (desktop().still_drawing().held_by_server) {
    paint_still(widget, cr, still, CAIRO_OPERATOR_OVER);
  } else {
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_restore(cr);
  }
  return FALSE;
}

// Behind the page, once it has drawn: WebKit paints a view with CAIRO_OPERATOR_SOURCE while it
// is not in its composited mode (as without a DMA-BUF renderer), replacing whatever was drawn
// under it with the page's own see-through pixels, and with CAIRO_OPERATOR_OVER once it is. A
// still drawn only under the page showed black wherever a SOURCE frame had painted: all of it
// after the page's first full frame, which on a busy machine is the first frame the user sees.
// DEST_OVER fills in only what the page left see-through, whichever way it painted.
gboolean draw_backdrop_behind(GtkWidget* widget, cairo_t* cr, gpointer data) {
  auto* entry = static_cast<WindowEntry*>(data);
  cairo_surface_t* still = entry->backdrop_surface.get();
  if (still != nullptr && !desktop().still_drawing().held_by_server)
    paint_still(widget, cr, still, CAIRO_OPERATOR_DEST_OVER);
  return FALSE;
}

// The still as a cairo surface (premultiplied, in cairo's pixel order), or nothing for no still.
// Where the window can hold one, the pixels go to the display server once (an X pixmap), so that
// each frame of the page draws the still there instead of sending a screen's worth of pixels again.
cairo_surface_t* backdrop_surface_of(const RgbaImage* image, GtkWidget* window) {
  if (image == nullptr || image->width == 0 || image->height == 0) return nullptr;
  g_autoptr(GBytes) bytes = g_bytes_new_static(image->pixels.data(), image->pixels.size());
  g_autoptr(GdkPixbuf) pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image->width),
                                static_cast<int>(image->height), static_cast<int>(image->width) * 4);
  cairo_surface_t* pixels = gdk_cairo_surface_create_from_pixbuf(pixbuf, 1, nullptr);
  // Elsewhere similar surfaces are client memory anyway (and the drawing may stretch the still).
  if (!desktop().still_drawing().held_by_server) return pixels;
  gtk_widget_realize(window);
  GdkWindow* target = gtk_widget_get_window(window);
  if (target == nullptr) return pixels;
  // A similar surface is sized in points and takes the window's scale; the still is in device
  // pixels, drawn at a scale of one.
  const int scale = std::max(gdk_window_get_scale_factor(target), 1);
  cairo_surface_t* held = gdk_window_create_similar_surface(target, CAIRO_CONTENT_COLOR_ALPHA,
                                                            (static_cast<int>(image->width) + scale - 1) / scale,
                                                            (static_cast<int>(image->height) + scale - 1) / scale);
  cairo_surface_set_device_scale(held, 1, 1);
  cairo_t* cr = cairo_create(held);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, pixels, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(pixels);
  return held;
}

void configure_main(Shell& shell, WindowEntry& entry) {
  GtkWindow* window = entry.window;
  gtk_window_set_title(window, shell.config.title.c_str());
  gtk_window_set_default_size(window, shell.config.width, shell.config.height);
  gtk_window_set_icon_name(window, shell.config.identifier.c_str());
  add_window_chrome(shell, window);
}

// Keys that only press or release a modifier stop at the overlay's window: its page has no use
// for them (every other key tells the modifiers held). The shortcut's own modifiers land here
// before its letter hides the overlay, and a key the page leaves unhandled is handed back to GTK
// once the page is done with it: by then to a hidden window, and the next showing's first key
// went to GTK instead of the page (Escape had to be pressed twice).
gboolean stop_modifier_keys(GtkWidget*, GdkEventKey* event, gpointer) { return event->is_modifier ? TRUE : FALSE; }

void configure_transparent(WindowEntry& entry, GtkWidget* overlay) {
  GtkWidget* widget = GTK_WIDGET(entry.window);
  if (!desktop().still_drawing().opaque_window) {
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(widget)))
      gtk_widget_set_visual(widget, rgba);
  }
  gtk_widget_set_app_paintable(widget, TRUE);
  g_signal_connect(widget, "key-press-event", G_CALLBACK(stop_modifier_keys), nullptr);
  g_signal_connect(widget, "key-release-event", G_CALLBACK(stop_modifier_keys), nullptr);
  entry.backdrop = gtk_drawing_area_new();
  g_signal_connect(entry.backdrop, "draw", G_CALLBACK(draw_backdrop_under), &entry);
  gtk_container_add(GTK_CONTAINER(overlay), entry.backdrop);
  // After the page (the overlay's children) has drawn.
  g_signal_connect_after(overlay, "draw", G_CALLBACK(draw_backdrop_behind), &entry);
}

gboolean on_delete(GtkWidget* widget, GdkEvent*, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  WindowEntry* main = find_window(shell, shell.config.main_label);
  if (main && GTK_WIDGET(main->window) == widget && close_main(shell)) return TRUE;
  for (auto it = shell.windows.begin(); it != shell.windows.end(); ++it) {
    if (GTK_WIDGET(it->second.window) == widget) {
      shell.windows.erase(it);
      break;
    }
  }
  return FALSE;
}

}  // namespace

WindowEntry* find_window(Shell& shell, std::string_view label) {
  auto found = shell.windows.find(label);
  return found == shell.windows.end() ? nullptr : &found->second;
}

Result<void> create_window(Shell& shell, const WindowSettings& settings) {
  if (find_window(shell, settings.label)) return fail("a window labelled " + settings.label + " exists already");
  const bool is_main = settings.label == shell.config.main_label;
  GtkWidget* widget = is_main ? gtk_application_window_new(shell.app) : gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (!is_main) gtk_application_add_window(shell.app, GTK_WINDOW(widget));
  WindowEntry& entry = shell.windows[settings.label];
  entry.window = GTK_WINDOW(widget);
  GtkWidget* overlay = gtk_overlay_new();
  if (is_main) configure_main(shell, entry);
  if (settings.transparent) configure_transparent(entry, overlay);
  gtk_window_set_decorated(entry.window, settings.decorations);
  gtk_window_set_resizable(entry.window, settings.resizable);
  gtk_window_set_keep_above(entry.window, settings.always_on_top);
  if (!is_main) gtk_window_set_title(entry.window, shell.config.title.c_str());
  entry.view = create_web_view(shell, settings.label, settings.transparent);
  if (is_main) take_file_drops(shell, entry.view);
  if (!settings.transparent) tell_page_color_scheme(shell, entry);
  if (settings.transparent) {
    // The page lies over the backdrop, under nothing else.
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), GTK_WIDGET(entry.view));
    gtk_overlay_reorder_overlay(GTK_OVERLAY(overlay), GTK_WIDGET(entry.view), 0);
  } else {
    gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(entry.view));
  }
  gtk_container_add(GTK_CONTAINER(widget), overlay);
  g_signal_connect(widget, "delete-event", G_CALLBACK(on_delete), &shell);
  load_page(shell, entry.view, settings.page);
  gtk_widget_show_all(overlay);
  // Keys go to the page as soon as the window has the focus.
  gtk_widget_grab_focus(GTK_WIDGET(entry.view));
  if (is_main) gtk_widget_show(widget);
  // The overlay is made hidden at start-up: its X window made now, not at the first show.
  if (settings.transparent) gtk_widget_realize(widget);
  return {};
}

void start_window_drag(Shell& shell, const std::string& label, bool toggle_maximize) {
  WindowEntry* entry = find_window(shell, label);
  if (!entry) return;
  if (toggle_maximize) {
    toggle_maximized(entry->window);
    return;
  }
  entry->drag_armed = true;
}

WindowEntry* window_of_widget(Shell& shell, GtkWidget* widget) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(widget);
  for (auto& [label, entry] : shell.windows) {
    if (GTK_WIDGET(entry.window) == toplevel) return &entry;
  }
  return nullptr;
}

bool window_exists(AppHandle app, std::string_view label) {
  return run_on_main<bool>([&] { return find_window(*app.shell, label) != nullptr; });
}

Result<void> window_create(AppHandle app, const WindowSettings& settings) {
  return run_on_main<Result<void>>([&] { return create_window(*app.shell, settings); });
}

// A window painting unseen counts as hidden, and asking leaves it painting: its page asks whether
// the overlay is open as it starts.
Result<bool> window_is_visible(AppHandle app, std::string_view label) {
  return run_on_main<Result<bool>>([&]() -> Result<bool> {
    WindowEntry* entry = find_window(*app.shell, label);
    if (!entry) return no_window(label);
    return !entry->unseen.active && gtk_widget_get_visible(GTK_WIDGET(entry->window)) != FALSE;
  });
}

namespace {

// Keeps the place of a window about to be hidden, for window_show.
void remember_place(WindowEntry& e) {
  if (!gtk_widget_get_visible(GTK_WIDGET(e.window))) return;
  int x = 0, y = 0;
  gtk_window_get_position(e.window, &x, &y);
  e.hidden_at = std::pair{x, y};
}

}  // namespace

Result<void> window_show(AppHandle app, std::string_view label) {
  return with_window<void>(app, label, [](WindowEntry& e) -> Result<void> {
    if (e.hidden_at && !gtk_widget_get_visible(GTK_WIDGET(e.window))) {
      gtk_window_move(e.window, e.hidden_at->first, e.hidden_at->second);
    }
    e.hidden_at.reset();
    gtk_widget_show(GTK_WIDGET(e.window));
    return {};
  });
}

Result<void> window_hide(AppHandle app, std::string_view label) {
  return with_window<void>(app, label, [](WindowEntry& e) -> Result<void> {
    remember_place(e);
    gtk_widget_hide(GTK_WIDGET(e.window));
    gdk_display_sync(gtk_widget_get_display(GTK_WIDGET(e.window)));
    return {};
  });
}

Result<void> window_hide_uncovering(AppHandle app, std::string_view label, std::chrono::milliseconds quiet,
                                    std::chrono::milliseconds limit) {
  return with_window<void>(app, label, [quiet, limit](WindowEntry& e) -> Result<void> {
    GtkWidget* widget = GTK_WIDGET(e.window);
    GdkWindow* window = gtk_widget_get_window(widget);
    // Only a window on screen uncovers anything; the desktop knows whether it must be waited for.
    const bool shown = window != nullptr && gtk_widget_get_mapped(widget);
    std::unique_ptr<UncoverWait> uncover = shown ? desktop().watch_uncovering(window) : nullptr;
    remember_place(e);
    gtk_widget_hide(widget);
    gdk_display_sync(gtk_widget_get_display(widget));
    if (uncover) uncover->wait(quiet, limit);
    return {};
  });
}

Result<void> window_focus(AppHandle app, std::string_view label) {
  return with_window<void>(app, label, [](WindowEntry& e) -> Result<void> {
    const guint32 time = shortcut_event_time();
    gtk_window_present_with_time(e.window, time ? time : GDK_CURRENT_TIME);
    return {};
  });
}

Result<void> window_set_topmost(AppHandle app, std::string_view label) {
  return with_window<void>(app, label, [](WindowEntry& e) -> Result<void> {
    gtk_window_set_keep_above(e.window, TRUE);
    gtk_window_set_skip_taskbar_hint(e.window, TRUE);
    gtk_window_set_skip_pager_hint(e.window, TRUE);
    return {};
  });
}

Result<void> window_set_position(AppHandle app, std::string_view label, int32_t x, int32_t y) {
  return with_window<void>(app, label, [x, y](WindowEntry& e) -> Result<void> {
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(e.window));
    e.hidden_at.reset();
    gtk_window_move(e.window, x / scale, y / scale);
    return {};
  });
}

Result<void> window_set_size(AppHandle app, std::string_view label, int32_t width, int32_t height) {
  return with_window<void>(app, label, [width, height](WindowEntry& e) -> Result<void> {
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(e.window));
    gtk_widget_set_size_request(GTK_WIDGET(e.window), width / scale, height / scale);
    gtk_window_resize(e.window, width / scale, height / scale);
    return {};
  });
}

Result<void> window_set_fullscreen(AppHandle app, std::string_view label, size_t monitor) {
  return with_window<void>(app, label, [monitor](WindowEntry& e) -> Result<void> {
    GtkWidget* widget = GTK_WIDGET(e.window);
    const int number = static_cast<int>(monitor);
    GdkMonitor* target = gdk_display_get_monitor(gtk_widget_get_display(widget), number);
    if (!target) return fail(std::string(kNoMonitorFound));
    // In points, which GTK sizes windows in at any scale: a window left at its default size lays
    // the page out at that size, and a drag past its edge would count as leaving the overlay.
    GdkRectangle area{};
    gdk_monitor_get_geometry(target, &area);
    gtk_widget_set_size_request(widget, area.width, area.height);
    gtk_window_resize(e.window, area.width, area.height);
    gtk_window_fullscreen_on_monitor(e.window, gtk_widget_get_screen(widget), number);
    return {};
  });
}

std::optional<Point> pointer_position() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return std::nullopt;
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return std::nullopt;
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  return Point{x, y};
}

namespace {

// Over a still held by the X server, each frame of the page is drawn straight onto the window:
// GTK's double buffering would make the server allocate, fill and copy a screen-sized pixmap for
// every frame, and at 4K without a GPU the pointer's release then waits behind those frames
// (hundreds of milliseconds). Both layers repaint only the damaged area, the opaque still first,
// so nothing old shows through. Without a still the page's transparent frames need the cleared
// buffer GTK gives them, and a still the server does not hold is drawn double-buffered.
void draw_in_place_over(WindowEntry& e, bool still) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_widget_set_double_buffered(GTK_WIDGET(e.window),
                                 still && desktop().still_drawing().held_by_server ? FALSE : TRUE);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

}  // namespace

Result<void> window_set_backdrop(AppHandle app, std::string_view label, const std::shared_ptr<const RgbaImage>& image) {
  return with_window<void>(app, label, [image](WindowEntry& e) -> Result<void> {
    e.backdrop_surface.reset(backdrop_surface_of(image.get(), GTK_WIDGET(e.window)));
    draw_in_place_over(e, e.backdrop_surface.get() != nullptr);
    if (e.backdrop) gtk_widget_queue_draw(e.backdrop);
    return {};
  });
}

Result<void> window_set_held_backdrop(AppHandle app, std::string_view label,
                                      const std::shared_ptr<const HeldStill>& still) {
  return with_window<void>(app, label, [&still](WindowEntry& e) -> Result<void> {
    e.backdrop_surface.reset(still ? still->new_surface() : nullptr);
    draw_in_place_over(e, e.backdrop_surface.get() != nullptr);
    if (e.backdrop) gtk_widget_queue_draw(e.backdrop);
    return {};
  });
}

Result<void> emit_to_all(AppHandle app, std::string_view event, const nlohmann::json& payload) {
  const std::string detail = nlohmann::json{{"event", std::string(event)}, {"payload", payload}}.dump(
      -1, ' ', false, nlohmann::json::error_handler_t::replace);
  run_on_main<void>([&] {
    for (auto& [label, entry] : app.shell->windows) send_event(entry.view, detail);
  });
  return {};
}

}  // namespace nw::platform
