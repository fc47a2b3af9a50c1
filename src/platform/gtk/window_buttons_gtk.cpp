// The main window's close, minimise and maximise buttons, drawn over the page's title strip on
// the side(s) the desktop's gtk-decoration-layout puts them, in the theme's title-button look.
#include <string>

#include "platform/gtk/decoration_layout.h"
#include "platform/gtk/shell_gtk.h"

namespace nw::platform {

namespace {

// The theme draws the buttons on a small plate of its own background (the page under them may
// be dark while the theme is light), sized to fit the page's 2rem title strip.
const char* kButtonCss = R"CSS(
.nw-window-buttons { background-color: @theme_bg_color; border: none; box-shadow: none; border-radius: 6px;
  min-height: 0; padding: 1px 3px; margin: 3px 6px; }
.nw-window-buttons button.titlebutton { min-height: 20px; min-width: 20px; padding: 2px; margin: 0 1px; }
)CSS";

void toggle_maximized(GtkWindow* window) {
  if (gtk_window_is_maximized(window))
    gtk_window_unmaximize(window);
  else
    gtk_window_maximize(window);
}

GtkWidget* window_button(const std::string& kind, GtkWindow* window) {
  const std::string icon = "window-" + kind + "-symbolic";
  GtkWidget* button = gtk_button_new_from_icon_name(icon.c_str(), GTK_ICON_SIZE_MENU);
  gtk_widget_set_can_focus(button, FALSE);
  GtkStyleContext* style = gtk_widget_get_style_context(button);
  gtk_style_context_add_class(style, "titlebutton");
  gtk_style_context_add_class(style, kind.c_str());
  GCallback clicked = kind == "close"      ? G_CALLBACK(gtk_window_close)
                      : kind == "minimize" ? G_CALLBACK(gtk_window_iconify)
                                           : G_CALLBACK(toggle_maximized);
  g_signal_connect_swapped(button, "clicked", clicked, window);
  return button;
}

GtkWidget* button_box(GtkAlign side) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  GtkStyleContext* style = gtk_widget_get_style_context(box);
  gtk_style_context_add_class(style, "titlebar");
  gtk_style_context_add_class(style, "nw-window-buttons");
  gtk_widget_set_halign(box, side);
  gtk_widget_set_valign(box, GTK_ALIGN_START);
  return box;
}

void fill(GtkWidget* box, const std::vector<std::string>& kinds, GtkWindow* window) {
  g_autoptr(GList) children = gtk_container_get_children(GTK_CONTAINER(box));
  for (GList* child = children; child; child = child->next) gtk_widget_destroy(GTK_WIDGET(child->data));
  for (const std::string& kind : kinds) {
    GtkWidget* button = window_button(kind, window);
    gtk_widget_show_all(button);
    gtk_container_add(GTK_CONTAINER(box), button);
  }
  // An empty side must not cover the page, even when the window shows all its widgets.
  gtk_widget_set_no_show_all(box, TRUE);
  gtk_widget_set_visible(box, !kinds.empty());
}

struct Sides {
  GtkWidget* left;
  GtkWidget* right;
  GtkWindow* window;
  GtkSettings* settings;
  gulong handler = 0;
};

void lay_out(GtkSettings* settings, GParamSpec*, gpointer data) {
  auto* sides = static_cast<Sides*>(data);
  g_autofree char* text = nullptr;
  g_object_get(settings, "gtk-decoration-layout", &text, nullptr);
  const DecorationLayout layout = parse_decoration_layout(text ? text : "");
  fill(sides->left, layout.left, sides->window);
  fill(sides->right, layout.right, sides->window);
}

int preferred_width(GtkWidget* box) {
  if (!gtk_widget_get_visible(box)) return 0;
  int width = 0;
  gtk_widget_get_preferred_width(box, nullptr, &width);
  return width;
}

}  // namespace

WindowButtons add_window_buttons(GtkOverlay* overlay, GtkWindow* window) {
  static GtkCssProvider* provider = [] {
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, kButtonCss, -1, nullptr);
    return css;
  }();
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  GtkSettings* settings = gtk_widget_get_settings(GTK_WIDGET(window));
  auto* sides = new Sides{button_box(GTK_ALIGN_START), button_box(GTK_ALIGN_END), window, settings};
  gtk_overlay_add_overlay(overlay, sides->left);
  gtk_overlay_add_overlay(overlay, sides->right);
  lay_out(settings, nullptr, sides);
  const WindowButtons widths{preferred_width(sides->left), preferred_width(sides->right)};
  // The buttons follow the desktop when its setting changes, until the window goes; the
  // handler's destroy notify frees `sides`.
  sides->handler = g_signal_connect_data(
      settings, "notify::gtk-decoration-layout", G_CALLBACK(lay_out), sides,
      [](gpointer data, GClosure*) { delete static_cast<Sides*>(data); }, GConnectFlags(0));
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* gone = static_cast<Sides*>(data);
                     g_signal_handler_disconnect(gone->settings, gone->handler);
                   }),
                   sides);
  return widths;
}

void tell_page_window_buttons(WebKitWebView* view, WindowButtons buttons) {
  // The page's title strip leaves this much room on each side; set before the page's own scripts.
  const std::string source = "document.documentElement.style.setProperty('--window-buttons-left', '" +
                             std::to_string(buttons.left_width) + "px');" +
                             "document.documentElement.style.setProperty('--window-buttons-right', '" +
                             std::to_string(buttons.right_width) + "px');";
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), script);
  webkit_user_script_unref(script);
}

}  // namespace nw::platform
