// The shared web context and the web views of the application's windows.

#include "platform/gtk/shell_gtk.h"
#include "platform/webkit/view_settings.h"

namespace nw::platform {

namespace {

bool has_scheme(const char* uri, std::initializer_list<const char*> schemes) {
  g_autofree char* scheme = g_uri_parse_scheme(uri);
  if (!scheme) return false;
  for (const char* candidate : schemes) {
    if (g_ascii_strcasecmp(scheme, candidate) == 0) return true;
  }
  return false;
}

bool link_matches(const Shell& shell, const char* uri) {
  if (shell.config.link_pattern.empty()) return false;
  return g_regex_match_simple(shell.config.link_pattern.c_str(), uri, G_REGEX_DEFAULT, G_REGEX_MATCH_DEFAULT);
}

// New-window links to web, mail and phone addresses go to the desktop's handler.
void open_with_desktop(Shell& shell, const char* uri) {
  if (!has_scheme(uri, {"http", "https", "mailto", "tel"}) || !link_matches(shell, uri)) return;
  g_app_info_launch_default_for_uri_async(uri, nullptr, nullptr, nullptr, nullptr);
}

const char* action_uri(WebKitPolicyDecision* decision) {
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  return webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    open_with_desktop(shell, action_uri(decision));
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    // Pages stay on the application's own scheme; the preview frame's srcdoc is about:srcdoc.
    if (!has_scheme(action_uri(decision), {kPageScheme, "about"})) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// A first click on an inactive window only activates it.
gboolean on_button_press(GtkWidget* widget, GdkEventButton* event, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  WindowEntry* entry = window_of_widget(shell, widget);
  if (!entry) return FALSE;
  entry->last_press_time = event->time;
  entry->last_press_button = event->button;
  entry->last_press_x = event->x_root;
  entry->last_press_y = event->y_root;
  if (event->button == GDK_BUTTON_SECONDARY) {
    // The page opens its menu under the pointer, which has not moved: the tooltip of what was
    // under it (a list entry's path) would come up over the menu's first entries.
    entry->tooltip_held = true;
    gtk_widget_set_has_tooltip(widget, FALSE);
  }
  if (!gtk_window_is_active(entry->window) && entry == find_window(shell, shell.config.main_label)) {
    gtk_window_present_with_time(entry->window, event->time);
    return TRUE;
  }
  return FALSE;
}

// WebKit turns tooltips on again when the page names one, which may come just after the press.
void on_has_tooltip(GObject* object, GParamSpec*, gpointer data) {
  auto* widget = GTK_WIDGET(object);
  WindowEntry* entry = window_of_widget(*static_cast<Shell*>(data), widget);
  if (entry && entry->tooltip_held && gtk_widget_get_has_tooltip(widget)) gtk_widget_set_has_tooltip(widget, FALSE);
}

// An armed window move starts once the pointer has moved past the drag threshold.
gboolean on_motion(GtkWidget* widget, GdkEventMotion* event, gpointer data) {
  WindowEntry* entry = window_of_widget(*static_cast<Shell*>(data), widget);
  if (entry && entry->tooltip_held &&
      gtk_drag_check_threshold(widget, static_cast<gint>(entry->last_press_x), static_cast<gint>(entry->last_press_y),
                               static_cast<gint>(event->x_root), static_cast<gint>(event->y_root))) {
    // Tooltips again; the page names the one of what is under the pointer now.
    entry->tooltip_held = false;
    gtk_widget_set_has_tooltip(widget, TRUE);
  }
  if (!entry || !entry->drag_armed) return FALSE;
  if (!(event->state & GDK_BUTTON1_MASK)) {
    entry->drag_armed = false;
    return FALSE;
  }
  if (!gtk_drag_check_threshold(widget, static_cast<gint>(entry->last_press_x), static_cast<gint>(entry->last_press_y),
                                static_cast<gint>(event->x_root), static_cast<gint>(event->y_root))) {
    return FALSE;
  }
  entry->drag_armed = false;
  gtk_window_begin_move_drag(entry->window, static_cast<gint>(entry->last_press_button),
                             static_cast<gint>(entry->last_press_x), static_cast<gint>(entry->last_press_y),
                             event->time);
  return TRUE;
}

gboolean on_button_release(GtkWidget* widget, GdkEventButton*, gpointer data) {
  if (WindowEntry* entry = window_of_widget(*static_cast<Shell*>(data), widget)) entry->drag_armed = false;
  return FALSE;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  g_autoptr(WebKitApplicationInfo) info = webkit_application_info_new();
  webkit_application_info_set_name(info, shell.config.product_name.c_str());
  webkit_application_info_set_version(info, 0, 0, 1);
  webkit_automation_session_set_application_info(session, info);
  g_signal_connect(session, "create-web-view",
                   G_CALLBACK(+[](WebKitAutomationSession*, gpointer user) -> WebKitWebView* {
                     auto& owner = *static_cast<Shell*>(user);
                     WindowEntry* main = find_window(owner, owner.config.main_label);
                     return main ? main->view : nullptr;
                   }),
                   &shell);
}

}  // namespace

WebKitWebContext* create_web_context(Shell& shell) {
  WebKitWebContext* context = webkit_web_context_new();
  // The pages are the app's own, served from its schemes with no navigation: the browser model's
  // memory cache would keep tens of megabytes of screenshots, thumbnails and score pictures no
  // longer shown. Thumbnails shown again come from the back end's thumbnail cache on disk.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  register_schemes(shell, context);
  if (automation_allowed()) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), &shell);
  }
  return context;
}

WebKitWebView* create_web_view(Shell& shell, const std::string& label, bool transparent) {
  g_autoptr(WebKitUserContentManager) manager = webkit_user_content_manager_new();
  install_bridge(shell, manager, label);
  // Every window's page after the main one runs in the main page's web process: a page of ours
  // needs no process of its own, and another would cost start-up its memory and its time.
  WindowEntry* main = find_window(shell, shell.config.main_label);
  WebKitWebView* related = main && label != shell.config.main_label ? main->view : nullptr;
  const char* process_from = related ? "related-view" : "web-context";
  gpointer source = related ? static_cast<gpointer>(related) : static_cast<gpointer>(shell.context);
  // The overlay's see-through page is drawn over the still by WebKit's compositing: painted on
  // the CPU, a view's frames are copied in with SOURCE and its backing store keeps what a frame
  // left see-through, so the overlay showed either no page over the still (its frames drawn in
  // place) or black and earlier frames' dimming and magnifiers (double-buffered).
  g_autoptr(WebKitSettings) painting = transparent ? webkit_settings_new() : new_view_settings();
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, process_from, source, "user-content-manager", manager,
                                            "settings", painting, "is-controlled-by-automation",
                                            automation_allowed() ? TRUE : FALSE, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  if (transparent) {
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
  }
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &shell);
  g_signal_connect(view, "create", G_CALLBACK(on_create), &shell);
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_button_press), &shell);
  g_signal_connect(view, "button-release-event", G_CALLBACK(on_button_release), &shell);
  g_signal_connect(view, "motion-notify-event", G_CALLBACK(on_motion), &shell);
  g_signal_connect(view, "notify::has-tooltip", G_CALLBACK(on_has_tooltip), &shell);
  return view;
}

void load_page(Shell&, WebKitWebView* view, const std::string& page) {
  const std::string uri = std::string(kPageScheme) + "://localhost/" + page;
  webkit_web_view_load_uri(view, uri.c_str());
}

}  // namespace nw::platform
