// The live preview: a web view on the markup context (web processes of its own, no bridge),
// laid over the main window's page where the page says, and watched for a script that does not
// finish.
#include <chrono>
#include <future>
#include <memory>

#include "markup/preview_document.h"
#include "platform/gtk/shell_gtk.h"
#include "platform/main_thread.h"
#include "platform/preview.h"
#include "platform/render.h"
#include "platform/webkit/markup_context.h"
#include "platform/webkit/view_settings.h"

namespace nw::platform {

namespace {

using nlohmann::json;

// How often the watch looks at the view while a document is busy, how long after its load
// finished it still counts as busy, and how long a script may hold its page before the view's
// process is ended. The Tailwind runtime takes well under a second on the largest markup shown,
// so the limit leaves room for a slow machine. Once a document has settled the watch ends, so an
// idle preview wakes no process; WebKit's own responsiveness signal covers what comes later.
constexpr guint kWatchIntervalMs = 500;
constexpr gint64 kBusyAfterLoadUs = 2 * G_USEC_PER_SEC;
constexpr gint64 kHangLimitUs = 5 * G_USEC_PER_SEC;
constexpr auto kEvaluateLimit = std::chrono::seconds(10);
// How long the preview's web process stays once the results have closed (as the renderer's does).
constexpr guint kReleaseAfterCloseSeconds = 20;

// Puts the body (and the root element's attributes) of `page`, the preview document of the next
// markup, in place of the shown one: the head, with its policy and the runtime already started,
// is the same for every markup of the stack, and the runtime styles what arrives in the body as it
// does at a load. Runs in a world of its own; the page's scripts never see it.
constexpr const char* kReplaceWorld = "notewick-preview";
constexpr const char* kReplaceScript = R"(
const next = new DOMParser().parseFromString(page, 'text/html');
const root = document.documentElement;
for (const name of root.getAttributeNames()) {
  if (!next.documentElement.hasAttribute(name)) root.removeAttribute(name);
}
for (const name of next.documentElement.getAttributeNames()) {
  root.setAttribute(name, next.documentElement.getAttribute(name));
}
root.replaceChild(document.adoptNode(next.body), document.body);
window.scrollTo(0, 0);
return true;)";

}  // namespace

struct PreviewView {
  Shell* shell = nullptr;
  WebKitWebView* view = nullptr;  // owned by the main window's overlay
  PreviewArea area;
  bool has_document = false;
  bool ever_loaded = false;  // a document was asked for: the view has a web process
  bool stopped = false;      // ended by the watch or a crash, until the next markup
  int loads_asked = 0;       // navigations this side started; every other one is refused
  gint64 ping_sent_at = 0;   // monotonic time of the unanswered ping, 0 when none is out
  guint ping_serial = 0;     // answers to older pings are ignored
  guint watch_timer = 0;     // the watch's source while the document is busy, 0 when idle
  gint64 settles_at = 0;     // monotonic time the finished document stops counting as busy, 0 while loading
  // The runtime's page shown, into which a script-free markup of the same stack and policy is put
  // by replacing its body (markup::replaceable_in_place); null when the next markup loads a page.
  const markup::Stack* in_place_stack = nullptr;
  markup::RemoteLoads in_place_remote = markup::RemoteLoads::Blocked;
  bool in_place_loaded = false;  // that page has finished loading, its runtime started
  guint markup_serial = 0;       // each markup shown; a replacement that failed falls back only if still the newest
  guint release_timer = 0;       // while the results are closed, until the view's web process is let go
};

namespace {

WebKitWebContext* preview_context() {
  static WebKitWebContext* context = new_markup_context();
  return context;
}

void apply_area(PreviewView& preview) {
  if (!preview.view) return;
  const PreviewArea& area = preview.area;
  const bool shown = area.visible && area.width > 0 && area.height > 0 && preview.has_document && !preview.stopped;
  GtkWidget* widget = GTK_WIDGET(preview.view);
  // A page wider than the area keeps its layout and is drawn smaller.
  const double zoom =
      area.viewport_width > area.width && area.width > 0 ? double(area.width) / area.viewport_width : 1.0;
  if (webkit_web_view_get_zoom_level(preview.view) != zoom) webkit_web_view_set_zoom_level(preview.view, zoom);
  if (shown) {
    gtk_widget_show(widget);
    gtk_widget_queue_resize(widget);
  } else {
    gtk_widget_hide(widget);
  }
}

// Ends the view's web process and tells the pages why; the next markup starts a new one.
void stop_preview(PreviewView& preview, const char* reason) {
  if (preview.stopped) return;
  preview.stopped = true;
  preview.loads_asked = 0;  // loads the ended process never asked about
  preview.ping_sent_at = 0;
  ++preview.ping_serial;
  preview.in_place_stack = nullptr;
  apply_area(preview);
  webkit_web_view_terminate_web_process(preview.view);
  (void)emit_to_all(AppHandle{preview.shell}, kPreviewStoppedEvent, json{{"reason", reason}});
}

struct Ping {
  PreviewView* preview;
  guint serial;
};

void on_pong(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Ping> ping(static_cast<Ping*>(data));
  g_autoptr(GError) error = nullptr;
  g_autoptr(JSCValue) value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  (void)value;  // only the answer matters, not its value
  if (ping->serial == ping->preview->ping_serial) ping->preview->ping_sent_at = 0;
}

// A ping is a script that does nothing: it is answered once the page's thread is free again.
// The watch runs from a load until the document has settled (or its process was ended).
gboolean on_watch(gpointer data) {
  auto& preview = *static_cast<PreviewView*>(data);
  const gint64 now = g_get_monotonic_time();
  const bool settled = preview.settles_at != 0 && now >= preview.settles_at && preview.ping_sent_at == 0;
  if (preview.stopped || !preview.has_document || settled) {
    preview.watch_timer = 0;
    return G_SOURCE_REMOVE;
  }
  if (preview.ping_sent_at != 0) {
    if (now - preview.ping_sent_at > kHangLimitUs) stop_preview(preview, kPreviewHung);
    return G_SOURCE_CONTINUE;
  }
  preview.ping_sent_at = now;
  webkit_web_view_evaluate_javascript(preview.view, "0", -1, nullptr, nullptr, nullptr, on_pong,
                                      new Ping{&preview, ++preview.ping_serial});
  return G_SOURCE_CONTINUE;
}

void watch_while_busy(PreviewView& preview) {
  preview.settles_at = 0;
  if (preview.watch_timer == 0) preview.watch_timer = g_timeout_add(kWatchIntervalMs, on_watch, &preview);
}

// A finished load starts the short stretch after which the document counts as settled; a load
// that another one replaced also finishes, and then the view is still loading the newer one.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto& preview = *static_cast<PreviewView*>(data);
  if (event != WEBKIT_LOAD_FINISHED || webkit_web_view_is_loading(view)) return;
  preview.settles_at = g_get_monotonic_time() + kBusyAfterLoadUs;
  preview.in_place_loaded = preview.in_place_stack != nullptr && !preview.stopped;
}

void on_responsive_changed(WebKitWebView* view, GParamSpec*, gpointer data) {
  if (!webkit_web_view_get_is_web_process_responsive(view)) {
    stop_preview(*static_cast<PreviewView*>(data), kPreviewHung);
  }
}

void on_process_gone(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto& preview = *static_cast<PreviewView*>(data);
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;  // the watch's own doing
  stop_preview(preview, reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? kPreviewTooLarge : kPreviewCrashed);
}

// Only the documents this side loads are shown: links, forms, scripts and redirects that would
// take the view elsewhere, and new windows, are refused.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto& preview = *static_cast<PreviewView*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && preview.loads_asked > 0 &&
      is_own_document_load(decision)) {
    --preview.loads_asked;
    return FALSE;
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// No menu: its Reload and Back would only show the same mock-up again or nothing.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) { return TRUE; }

gboolean on_child_position(GtkOverlay*, GtkWidget* widget, GdkRectangle* allocation, gpointer data) {
  auto& preview = *static_cast<PreviewView*>(data);
  if (widget != GTK_WIDGET(preview.view)) return FALSE;
  *allocation = GdkRectangle{preview.area.x, preview.area.y, preview.area.width, preview.area.height};
  return TRUE;
}

WebKitWebView* make_view(PreviewView& preview, GtkOverlay* overlay) {
  g_autoptr(WebKitSettings) painting = new_view_settings();
  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", preview_context(), "settings", painting, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  turn_off_link_hints(settings);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &preview);
  g_signal_connect(view, "create", G_CALLBACK(on_create), &preview);
  // A dialog would hold the page's scripts until the watch ended the process as one that hung.
  g_signal_connect(view, "script-dialog", G_CALLBACK(answer_script_dialog), &preview);
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), &preview);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_process_gone), &preview);
  g_signal_connect(view, "notify::is-web-process-responsive", G_CALLBACK(on_responsive_changed), &preview);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &preview);
  // Shown only when the page says its area is visible, never by a show_all of the window.
  gtk_widget_set_no_show_all(GTK_WIDGET(view), TRUE);
  gtk_overlay_add_overlay(overlay, GTK_WIDGET(view));
  // The first of the overlays over the page.
  gtk_overlay_reorder_overlay(overlay, GTK_WIDGET(view), 0);
  g_signal_connect(overlay, "get-child-position", G_CALLBACK(on_child_position), &preview);
  return view;
}

// The preview of the main window, made on first use. Main thread only.
Result<PreviewView*> main_preview(Shell& shell) {
  if (shell.preview && shell.preview->view) return shell.preview.get();
  WindowEntry* main = find_window(shell, shell.config.main_label);
  if (!main) return fail("the main window is not open");
  GtkWidget* overlay = gtk_widget_get_parent(GTK_WIDGET(main->view));
  if (!GTK_IS_OVERLAY(overlay)) return fail("the main window has no place for the preview");
  // Lives as long as the shell: the watch and the view's signals refer to it.
  shell.preview = std::make_shared<PreviewView>();
  shell.preview->shell = &shell;
  shell.preview->view = make_view(*shell.preview, GTK_OVERLAY(overlay));
  // Files dropped on the preview go where they go on the rest of the window.
  take_file_drops_over_preview(shell, shell.preview->view);
  return shell.preview.get();
}

struct Evaluation {
  std::promise<Result<json>> answer;
};

void on_evaluated(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::shared_ptr<Evaluation>> evaluation(static_cast<std::shared_ptr<Evaluation>*>(data));
  g_autoptr(GError) error = nullptr;
  g_autoptr(JSCValue) value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (!value) {
    (*evaluation)->answer.set_value(fail(std::string("the script failed: ") + (error ? error->message : "")));
    return;
  }
  if (jsc_value_is_undefined(value)) {
    (*evaluation)->answer.set_value(json(nullptr));
    return;
  }
  g_autofree char* text = jsc_value_to_json(value, 0);
  json parsed = json::parse(text ? text : "null", nullptr, false);
  if (parsed.is_discarded()) {
    (*evaluation)->answer.set_value(fail("the script's value is not JSON"));
    return;
  }
  (*evaluation)->answer.set_value(std::move(parsed));
}

}  // namespace

Result<void> place_preview(AppHandle app, const PreviewArea& area) {
  return run_on_main<Result<void>>([&]() -> Result<void> {
    auto preview = main_preview(*app.shell);
    if (!preview) return preview.error();
    (*preview)->area = area;
    apply_area(**preview);
    return {};
  });
}

namespace {

// A new document for the markup; a script-free markup of a stack that allows it leaves the page
// open for the next one to be put in place.
void load_document(PreviewView& preview, const std::string& document, const markup::Stack& stack,
                   markup::RemoteLoads remote, bool in_place_next) {
  preview.stopped = false;
  preview.ping_sent_at = 0;
  ++preview.ping_serial;
  ++preview.loads_asked;
  preview.in_place_stack = in_place_next ? &stack : nullptr;
  preview.in_place_remote = remote;
  preview.in_place_loaded = false;
  preview.ever_loaded = true;
  webkit_web_view_load_html(preview.view, document.c_str(), kMarkupBaseUri);
  preview.has_document = true;
  watch_while_busy(preview);
  apply_area(preview);
}

struct Replacement {
  PreviewView* preview;
  guint serial;
  std::string document;
  const markup::Stack* stack;
  markup::RemoteLoads remote;
};

// A replacement the page refused (its process went, or the page is not the runtime's any more)
// is shown by loading its document, unless a newer markup has come meanwhile.
void on_replaced(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Replacement> replacement(static_cast<Replacement*>(data));
  g_autoptr(GError) error = nullptr;
  g_autoptr(JSCValue) value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  PreviewView& preview = *replacement->preview;
  if ((value && jsc_value_is_boolean(value)) || replacement->serial != preview.markup_serial) return;
  load_document(preview, replacement->document, *replacement->stack, replacement->remote, true);
}

void replace_body(PreviewView& preview, std::string document, const markup::Stack& stack, markup::RemoteLoads remote) {
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&arguments, "{sv}", "page", g_variant_new_string(document.c_str()));
  auto* replacement = new Replacement{&preview, preview.markup_serial, std::move(document), &stack, remote};
  webkit_web_view_call_async_javascript_function(preview.view, kReplaceScript, -1, g_variant_builder_end(&arguments),
                                                 kReplaceWorld, nullptr, nullptr, on_replaced, replacement);
}

bool can_replace(const PreviewView& preview, const markup::Stack& stack, markup::RemoteLoads remote) {
  return preview.in_place_stack == &stack && preview.in_place_remote == remote && preview.in_place_loaded &&
         !preview.stopped && !webkit_web_view_is_loading(preview.view);
}

}  // namespace

Result<void> load_preview(AppHandle app, const std::string& markup, const markup::Stack& stack,
                          markup::RemoteLoads remote) {
  if (markup.size() > kPreviewMarkupLimit) {
    return fail("the markup is too large to preview (" + std::to_string(markup.size() / 1024) + " KB; the limit is " +
                std::to_string(kPreviewMarkupLimit / 1024) + " KB)");
  }
  std::string document = markup::preview_document(stack, markup, remote);
  const bool in_place = markup::replaceable_in_place(stack, markup);
  const bool empty = markup.find_first_not_of(" \t\r\n") == std::string::npos;
  return run_on_main<Result<void>>([&]() -> Result<void> {
    auto found = main_preview(*app.shell);
    if (!found) return found.error();
    PreviewView& preview = **found;
    ++preview.markup_serial;
    if (empty && !preview.ever_loaded) {
      // Nothing to show before anything was (the results open with no code yet): an empty page
      // would launch the view's web process for nothing; the view stays hidden without a document.
    } else if (in_place && can_replace(preview, stack, remote)) {
      replace_body(preview, std::move(document), stack, remote);
    } else {
      load_document(preview, document, stack, remote, in_place);
    }
    return {};
  });
}

namespace {

// The results stayed closed: the view's process and its last document go; the next markup loads
// in a new one. WebKit reports the end as asked for, which the view's handler leaves alone.
gboolean on_release(gpointer data) {
  auto& preview = *static_cast<PreviewView*>(data);
  preview.release_timer = 0;
  if (!preview.ever_loaded) return G_SOURCE_REMOVE;
  if (preview.watch_timer != 0) g_source_remove(preview.watch_timer);
  preview.watch_timer = 0;
  preview.has_document = false;
  preview.ever_loaded = false;
  preview.in_place_stack = nullptr;
  preview.in_place_loaded = false;
  preview.loads_asked = 0;
  preview.ping_sent_at = 0;
  ++preview.ping_serial;
  ++preview.markup_serial;
  apply_area(preview);
  webkit_web_view_terminate_web_process(preview.view);
  return G_SOURCE_REMOVE;
}

}  // namespace

void keep_preview_for_results(AppHandle app, bool results_open) {
  run_on_main<void>([&] {
    if (!app.shell->preview) return;
    PreviewView& preview = *app.shell->preview;
    if (preview.release_timer != 0) g_source_remove(preview.release_timer);
    preview.release_timer = 0;
    if (!results_open) preview.release_timer = g_timeout_add_seconds(kReleaseAfterCloseSeconds, on_release, &preview);
  });
}

Result<json> evaluate_in_preview(AppHandle app, const std::string& script) {
  if (!automation_allowed()) return fail("evaluate_in_preview is only available in test builds");
  if (on_main_thread()) return fail("evaluate_in_preview waits for the main thread; call it from a worker");
  auto evaluation = std::make_shared<Evaluation>();
  auto answer = evaluation->answer.get_future();
  auto started = run_on_main<Result<void>>([&]() -> Result<void> {
    auto preview = main_preview(*app.shell);
    if (!preview) return preview.error();
    webkit_web_view_call_async_javascript_function((*preview)->view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                                   nullptr, on_evaluated, new std::shared_ptr<Evaluation>(evaluation));
    return {};
  });
  if (!started) return started.error();
  if (answer.wait_for(kEvaluateLimit) != std::future_status::ready) return fail("the preview did not answer in time");
  return answer.get();
}

}  // namespace nw::platform
