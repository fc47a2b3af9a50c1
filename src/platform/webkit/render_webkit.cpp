// Off-screen rendering: a web view in a GtkOffscreenWindow, on a web context of its own that keeps
// no website data and serves only the stacks' runtimes. No bridge, no script-message handlers.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "markup/preview_document.h"
#include "platform/render.h"
#include "platform/webkit/layout_script.h"
#include "platform/webkit/markup_context.h"
#include "platform/webkit/view_settings.h"

namespace nw::platform {

namespace {

constexpr const char* kBaseUri = kMarkupBaseUri;

// Fonts loaded, then two animation frames so that the runtime's generated styles are painted.
// The timer covers a view whose frames are not scheduled while nothing shows it.
constexpr const char* kSettleScript = R"(
await document.fonts.ready;
await new Promise((done) => {
  const timer = setTimeout(done, 150);
  requestAnimationFrame(() => requestAnimationFrame(() => { clearTimeout(timer); done(); }));
});
return document.documentElement.scrollWidth * document.documentElement.scrollHeight;)";

// A page whose styles came inline is styled when it has loaded; only its fonts may still be coming.
constexpr const char* kFontsScript =
    "await document.fonts.ready; return document.documentElement.scrollWidth * document.documentElement.scrollHeight;";

// The markup placed in the compiler page with a class never seen before, so that the runtime always
// rebuilds its styles (from every class it has seen: rules for classes a page lacks change nothing
// on it). Its styles are returned once it has written them.
constexpr const char* kCompileScript = R"(
const written = new Promise((done) => {
  const watch = new MutationObserver(() => { watch.disconnect(); done(); });
  watch.observe(document.head, { childList: true, subtree: true, characterData: true });
});
window.nwRound = (window.nwRound || 0) + 1;
document.getElementById('markup').innerHTML =
  markup + '<i class="nw-round-' + window.nwRound + '"></i>';
await written;
return Array.from(document.head.querySelectorAll('style'), (style) => style.textContent).join('\n');)";

// One context for every render, made on first use.
WebKitWebContext* render_context() {
  static WebKitWebContext* context = new_markup_context();
  return context;
}

// A web view in an off-screen window. One is kept warm between renders (its web process and the
// Tailwind runtime's cache stay loaded), each render loading a fresh document into it; a view
// whose page misbehaved (time limit, crash, navigation) is dropped and the next render makes one.
// Between renders the warm view holds an empty page, and its own guards (below) stay connected
// for its whole life: a scored page's late navigation, refresh or dialog goes nowhere.
struct RenderView {
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  int width = 0;
  int height = 0;
  bool busy = false;
  int own_loads = 0;      // loads this side started and not yet decided; every other one is refused
  guint clear_timer = 0;  // while the scored page is being replaced by the empty one
  // Set by the render in flight: its page tried to leave itself, so it cannot be compared.
  std::function<void()> navigation_refused;
  // The warm view's style compiler (none for a view used once: it loads the runtime itself).
  GtkWidget* compiler_window = nullptr;
  WebKitWebView* compiler = nullptr;
  bool compiler_loading = false;  // its page asked for and not yet loaded
  bool compiler_ready = false;
  // Set by the render waiting for the compiler's page (it may have been asked for ahead of any render).
  std::function<void()> compiler_waiter;

  RenderView() = default;
  RenderView(const RenderView&) = delete;
  RenderView& operator=(const RenderView&) = delete;
  ~RenderView() {
    if (clear_timer != 0) g_source_remove(clear_timer);
    for (WebKitWebView* each : {view, compiler}) {
      if (each != nullptr) g_signal_handlers_disconnect_by_data(each, this);
    }
    destroy_later(window);
    if (compiler_window != nullptr) destroy_later(compiler_window);
  }

 private:
  // From an idle callback: never inside a signal emission of the view itself.
  static void destroy_later(GtkWidget* widget) {
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer data) {
          gtk_widget_destroy(GTK_WIDGET(data));
          return G_SOURCE_REMOVE;
        },
        widget, nullptr);
  }
};

using ViewRef = std::shared_ptr<RenderView>;

// The warm view, and how long it stays unused once the results are closed (while they are open
// it stays: the next edit or answer is scored at once). Its web process is held meanwhile.
ViewRef warm_view;
guint warm_release_timer = 0;
bool results_open = false;
constexpr guint kWarmViewIdleSeconds = 20;

// The guards every view keeps, whatever render it serves or none: only the loads this side
// started are let through, no window opens, and a dialog is answered at once (dismissed), since no
// one sees the page and a dialog left open would hold its scripts.
gboolean guard_navigation(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto& holder = *static_cast<RenderView*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && holder.own_loads > 0 && is_own_document_load(decision)) {
    --holder.own_loads;
    return FALSE;
  }
  webkit_policy_decision_ignore(decision);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && holder.navigation_refused) {
    auto refused = holder.navigation_refused;  // the render's end clears the holder's copy
    refused();
  }
  return TRUE;
}
GtkWidget* guard_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

void guard_view(WebKitWebView* view, RenderView& holder) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(guard_navigation), &holder);
  g_signal_connect(view, "create", G_CALLBACK(guard_create), &holder);
  g_signal_connect(view, "script-dialog", G_CALLBACK(answer_script_dialog), &holder);
}

// A view on the render context; with `related`, one that shares that view's web process.
WebKitWebView* new_web_view(GtkWidget*& window, WebKitWebView* related = nullptr) {
  g_autoptr(WebKitSettings) painting = new_view_settings();
  auto* view = WEBKIT_WEB_VIEW(
      related != nullptr
          ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "settings", painting, nullptr)
          : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", render_context(), "settings", painting, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_smooth_scrolling(settings, FALSE);
  turn_off_link_hints(settings);
  window = gtk_offscreen_window_new();
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  return view;
}

// `with_compiler`: the warm view, whose page shares the compiler page's web process (one process
// to start, and a page stopped at its time limit takes the compiler with it: both are dropped).
// A view used once loads the runtime with the markup instead.
void on_compiler_loaded(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto& holder = *static_cast<RenderView*>(data);
  if (event != WEBKIT_LOAD_FINISHED || !holder.compiler_loading) return;
  holder.compiler_loading = false;
  holder.compiler_ready = true;
  auto waiter = std::move(holder.compiler_waiter);
  holder.compiler_waiter = nullptr;
  if (waiter) waiter();
}

// The compiler's page, unless it is loaded or on its way.
void load_compiler(RenderView& holder);

ViewRef make_view(bool with_compiler) {
  auto made = std::make_shared<RenderView>();
  if (with_compiler) {
    made->compiler = new_web_view(made->compiler_window);
    guard_view(made->compiler, *made);
    g_signal_connect(made->compiler, "load-changed", G_CALLBACK(on_compiler_loaded), made.get());
    gtk_widget_show_all(made->compiler_window);
  }
  made->view = new_web_view(made->window, made->compiler);
  guard_view(made->view, *made);
  return made;
}

// The view's size in render pixels. The off-screen window takes its child's size.
void set_view_size(RenderView& view, int width, int height, double zoom) {
  webkit_web_view_set_zoom_level(view.view, zoom);
  if (view.width == width && view.height == height) return;
  view.width = width;
  view.height = height;
  gtk_widget_set_size_request(GTK_WIDGET(view.view), width, height);
  gtk_window_resize(GTK_WINDOW(view.window), width, height);
  gtk_widget_show_all(view.window);
}

void cancel_warm_release() {
  if (warm_release_timer != 0) g_source_remove(warm_release_timer);
  warm_release_timer = 0;
}

void schedule_warm_release() {
  cancel_warm_release();
  if (results_open) return;
  warm_release_timer = g_timeout_add_seconds(
      kWarmViewIdleSeconds,
      [](gpointer) -> gboolean {
        warm_release_timer = 0;
        if (warm_view && !warm_view->busy) warm_view.reset();
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

// The warm view when it is free (made when there is none); a render that overlaps one in flight
// gets a view of its own, used once.
ViewRef take_view() {
  if (!warm_view) warm_view = make_view(true);
  ViewRef taken = warm_view->busy ? make_view(false) : warm_view;
  taken->busy = true;
  return taken;
}

// Loads this side starts; the guard lets each through once.
void load_own(RenderView& holder, WebKitWebView* view, const char* document) {
  ++holder.own_loads;
  webkit_web_view_load_html(view, document, kBaseUri);
}

void load_compiler(RenderView& holder) {
  if (holder.compiler == nullptr || holder.compiler_ready || holder.compiler_loading) return;
  holder.compiler_loading = true;
  load_own(holder, holder.compiler, std::string(markup::style_compiler_document()).c_str());
}

// The empty page the warm view holds between renders: the scored page's scripts, timers and
// memory go with it.
constexpr const char* kClearedDocument =
    "<!DOCTYPE html><html><head><meta charset=\"UTF-8\"></head><body></body></html>";
// A page that holds its process (a loop begun after it settled) never lets the empty page in;
// past this the view is dropped, so the next render starts on a fresh process at once.
constexpr guint kClearLimitMs = 1500;

void on_cleared(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto& holder = *static_cast<RenderView*>(data);
  if (event != WEBKIT_LOAD_FINISHED) return;
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_cleared), data);
  if (holder.clear_timer != 0) g_source_remove(holder.clear_timer);
  holder.clear_timer = 0;
  holder.busy = false;
  schedule_warm_release();
}

gboolean on_clear_limit(gpointer data) {
  auto& holder = *static_cast<RenderView*>(data);
  holder.clear_timer = 0;
  g_signal_handlers_disconnect_by_func(holder.view, reinterpret_cast<gpointer>(on_cleared), data);
  webkit_web_view_terminate_web_process(holder.view);
  if (warm_view.get() == &holder) warm_view.reset();  // last: this frees the holder
  return G_SOURCE_REMOVE;
}

// A view back from a render: the warm one is kept only when its page behaved, and then serves
// again once its page has been replaced by the empty one.
void give_back(const ViewRef& view, bool reusable) {
  if (view != warm_view) {
    view->busy = false;
    return;
  }
  if (!reusable) {
    view->busy = false;
    warm_view.reset();
    return;
  }
  g_signal_connect(view->view, "load-changed", G_CALLBACK(on_cleared), view.get());
  view->clear_timer = g_timeout_add(kClearLimitMs, on_clear_limit, view.get());
  load_own(*view, view->view, kClearedDocument);
}

// One render in flight. Shared by the asynchronous steps, each holding a reference, so a step
// that completes after the render has ended (cancelled, timed out) finds it still alive.
struct RenderJob : std::enable_shared_from_this<RenderJob> {
  std::function<void(Result<RenderedPage>)> reply;
  bool read_layout = false;
  std::string layout;  // read after the page settled, when asked for
  WebKitSnapshotRegion snapshot_region = WEBKIT_SNAPSHOT_REGION_FULL_DOCUMENT;
  std::string markup;
  const markup::Stack* stack = nullptr;
  ViewRef holder;
  WebKitWebView* view = nullptr;
  GCancellable* cancellable = g_cancellable_new();
  guint timer = 0;
  bool styled = false;  // its styles are inline (from the compiler page), not made by the runtime
  bool done = false;
  double zoom = 1.0;           // render pixels per CSS pixel
  std::string snapshot_error;  // why the picture failed, while the page's process is asked whether it is free

  ~RenderJob() { g_object_unref(cancellable); }

  // `reusable`: the page behaved, so its view may serve the next render.
  void finish(Result<RgbaImage> result, bool reusable) {
    if (done) return;
    done = true;
    auto keep = shared_from_this();
    if (timer != 0) g_source_remove(timer);
    timer = 0;
    g_cancellable_cancel(cancellable);
    g_signal_handlers_disconnect_by_data(view, this);
    holder->navigation_refused = nullptr;
    holder->compiler_waiter = nullptr;
    give_back(holder, reusable);
    auto answer = std::move(reply);
    if (!result) {
      answer(result.error());
      return;
    }
    answer(RenderedPage{std::move(*result), std::move(layout)});
  }
  void finish(Result<RgbaImage> result) {
    const bool behaved = result.ok();
    finish(std::move(result), behaved);
  }
};
using JobRef = std::shared_ptr<RenderJob>;

// A heap reference for a C callback; the callback takes it back with `adopt`.
gpointer hold(const JobRef& job) { return new JobRef(job); }
JobRef adopt(gpointer data) {
  std::unique_ptr<JobRef> held(static_cast<JobRef*>(data));
  return *held;
}

Result<RgbaImage> pixels_of(cairo_surface_t* surface) {
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  if (width <= 0 || height <= 0) return fail("the page rendered as an empty picture");
  g_autoptr(GdkPixbuf) pixbuf = gdk_pixbuf_get_from_surface(surface, 0, 0, width, height);
  if (!pixbuf) return fail("the rendered page could not be read");
  RgbaImage image;
  image.width = static_cast<uint32_t>(width);
  image.height = static_cast<uint32_t>(height);
  image.pixels.resize(size_t(width) * size_t(height) * 4);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* rows = gdk_pixbuf_read_pixels(pixbuf);
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  for (int y = 0; y < height; ++y) {
    const guchar* row = rows + size_t(y) * size_t(stride);
    uint8_t* out = image.pixels.data() + size_t(y) * size_t(width) * 4;
    if (alpha) {
      std::memcpy(out, row, size_t(width) * 4);
    } else {
      for (int x = 0; x < width; ++x) {
        std::memcpy(out + x * 4, row + x * 3, 3);
        out[x * 4 + 3] = 255;
      }
    }
  }
  return image;
}

constexpr const char* kDidNotSettle = "the page did not settle in time (a script that never ends, or a page too large)";

// A page whose scripts hold its process did not settle: the process goes like one at the limit.
void end_held_page(RenderJob& job) {
  g_signal_handlers_disconnect_by_data(job.view, &job);
  webkit_web_view_terminate_web_process(job.view);
  job.finish(fail(kDidNotSettle));
}

void on_free_after_snapshot(GObject* source, GAsyncResult* result, gpointer data) {
  JobRef job = adopt(data);
  g_autoptr(GError) error = nullptr;
  g_autoptr(JSCValue) value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (job->done) return;
  if (!value) {
    end_held_page(*job);
    return;
  }
  job->finish(fail("the page could not be captured: " + job->snapshot_error));
}

void on_snapshot(GObject* source, GAsyncResult* result, gpointer data) {
  JobRef job = adopt(data);
  g_autoptr(GError) error = nullptr;
  cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (job->done) {
    if (surface) cairo_surface_destroy(surface);
    return;
  }
  if (!surface) {
    // A page whose scripts started a loop after it settled holds its process: WebKit gives up on
    // the picture, and may not have noticed yet that the process stopped answering. A script of
    // our own tells: a free process runs it at once, a held one never (the time limit then ends
    // the page as one that did not settle).
    if (!webkit_web_view_get_is_web_process_responsive(job->view)) {
      end_held_page(*job);
      return;
    }
    job->snapshot_error = error ? error->message : "no picture";
    webkit_web_view_call_async_javascript_function(job->view, "return 1", -1, nullptr, nullptr, nullptr,
                                                   job->cancellable, on_free_after_snapshot, hold(job));
    return;
  }
  auto image = pixels_of(surface);
  cairo_surface_destroy(surface);
  job->finish(std::move(image));
}

void take_snapshot(const JobRef& job) {
  webkit_web_view_get_snapshot(job->view, job->snapshot_region, WEBKIT_SNAPSHOT_OPTIONS_NONE, job->cancellable,
                               on_snapshot, hold(job));
}

// The layout as our script read it; a page it could not read is still pictured (no layout).
void on_layout(GObject* source, GAsyncResult* result, gpointer data) {
  JobRef job = adopt(data);
  g_autoptr(GError) error = nullptr;
  g_autoptr(JSCValue) value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (job->done) return;
  if (!value && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
  if (value && jsc_value_is_string(value)) {
    g_autofree char* text = jsc_value_to_string(value);
    job->layout = text;
  }
  take_snapshot(job);
}

void on_settled(GObject* source, GAsyncResult* result, gpointer data) {
  JobRef job = adopt(data);
  g_autoptr(GError) error = nullptr;
  g_autoptr(JSCValue) value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (job->done) return;
  // A page whose own scripts broke still has pixels worth comparing; only a stopped view has not.
  if (!value && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
  // The whole document, unless drawing it whole would pass the bound (a page of 100,000 px):
  // then what its viewport shows, which is all a score compares anyway.
  const double area = value && jsc_value_is_number(value) ? jsc_value_to_double(value) * job->zoom * job->zoom : 0;
  job->snapshot_region =
      area > kMaxDocumentPixels ? WEBKIT_SNAPSHOT_REGION_VISIBLE : WEBKIT_SNAPSHOT_REGION_FULL_DOCUMENT;
  if (!job->read_layout) {
    take_snapshot(job);
    return;
  }
  webkit_web_view_call_async_javascript_function(job->view, kLayoutScript, -1, nullptr, kLayoutWorld, nullptr,
                                                 job->cancellable, on_layout, hold(job));
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* job = static_cast<RenderJob*>(data);
  if (event != WEBKIT_LOAD_FINISHED || job->done) return;
  webkit_web_view_call_async_javascript_function(view, job->styled ? kFontsScript : kSettleScript, -1, nullptr, nullptr,
                                                 nullptr, job->cancellable, on_settled, hold(job->shared_from_this()));
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, char* uri, GError* error, gpointer data) {
  auto* job = static_cast<RenderJob*>(data);
  // A refused navigation reports itself as a failed load; its own error is already given.
  if (!job->done) job->finish(fail(std::string("the page did not load: ") + error->message + " (" + uri + ")"));
  return TRUE;
}

void on_process_gone(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* job = static_cast<RenderJob*>(data);
  job->finish(fail(reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "the page used too much memory"
                                                                      : "the page's renderer stopped"));
}

// The timer holds a JobRef (see render_markup).
gboolean on_time_limit(gpointer data) {
  JobRef job = *static_cast<JobRef*>(data);
  job->timer = 0;
  // Disconnect first, so the stopped process is not reported a second time.
  g_signal_handlers_disconnect_by_data(job->view, job.get());
  webkit_web_view_terminate_web_process(job->view);
  job->finish(fail(kDidNotSettle));
  return G_SOURCE_REMOVE;
}

void connect_job(RenderJob& job) {
  job.holder->navigation_refused = [&job] {
    job.finish(fail("the page tried to navigate away; a page that leaves itself cannot be compared"));
  };
  g_signal_connect(job.view, "load-changed", G_CALLBACK(on_load_changed), &job);
  g_signal_connect(job.view, "load-failed", G_CALLBACK(on_load_failed), &job);
  g_signal_connect(job.view, "web-process-terminated", G_CALLBACK(on_process_gone), &job);
}

void load_document(RenderJob& job, const std::string& document) { load_own(*job.holder, job.view, document.c_str()); }

void on_compiled(GObject* source, GAsyncResult* result, gpointer data) {
  JobRef job = adopt(data);
  g_autoptr(GError) error = nullptr;
  g_autoptr(JSCValue) value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (job->done) return;
  if (value && jsc_value_is_string(value)) {
    g_autofree char* css = jsc_value_to_string(value);
    job->styled = true;
    load_document(*job, markup::styled_document(*job->stack, job->markup, css));
    return;
  }
  // The compiler page failed this markup: the page brings its own runtime this time.
  job->holder->compiler_ready = false;
  load_document(*job, markup::preview_document(*job->stack, job->markup));
}

void compile_styles(const JobRef& job) {
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&arguments, "{sv}", "markup", g_variant_new_string(job->markup.c_str()));
  webkit_web_view_call_async_javascript_function(job->holder->compiler, kCompileScript, -1,
                                                 g_variant_builder_end(&arguments), nullptr, nullptr, job->cancellable,
                                                 on_compiled, hold(job));
}

// The warm view's styles come from its compiler page (loaded once, on first use); a view used
// once loads the preview document with the runtime.
void start_page(const JobRef& job) {
  RenderView& holder = *job->holder;
  if (holder.compiler == nullptr || !markup::styles_precompilable(*job->stack)) {
    load_document(*job, markup::preview_document(*job->stack, job->markup));
  } else if (holder.compiler_ready) {
    compile_styles(job);
  } else {
    std::weak_ptr<RenderJob> waiting = job;
    holder.compiler_waiter = [waiting] {
      if (auto still = waiting.lock(); still && !still->done) compile_styles(still);
    };
    load_compiler(holder);
  }
}

}  // namespace

void set_results_open(bool open) {
  results_open = open;
  if (!open) {
    if (warm_view && !warm_view->busy) schedule_warm_release();
    return;
  }
  cancel_warm_release();
  // Made ahead of the first score: its web process and the compiler's runtime load meanwhile.
  if (!warm_view) warm_view = make_view(true);
  load_compiler(*warm_view);
}

void render_markup(RenderRequest request, RenderReply reply) {
  request.read_layout = false;
  render_page(std::move(request), [reply = std::move(reply)](Result<RenderedPage> page) {
    if (!page) {
      reply(page.error());
      return;
    }
    reply(std::move(page->picture));
  });
}

void render_page(RenderRequest request, std::function<void(Result<RenderedPage>)> reply) {
  if (request.width <= 0 || request.height <= 0 || request.width > 16384 || request.height > 16384) {
    reply(fail("the picture to compare with has no usable size"));
    return;
  }
  const int render_width = static_cast<int>(std::ceil(request.width * request.zoom));
  const int render_height = static_cast<int>(std::ceil(request.height * request.zoom));
  if (!(request.zoom > 0 && request.zoom <= 1) ||
      double(render_width) * double(render_height) > kMaxRenderPixels * 1.001 + render_width + render_height) {
    reply(fail("the viewport is too large to render; draw it smaller (render_zoom_for)"));
    return;
  }
  if (request.markup.size() > kRenderMarkupLimit) {
    reply(fail("the markup is too large to render (" + std::to_string(request.markup.size() / 1024) +
               " KB; the limit is " + std::to_string(kRenderMarkupLimit / 1024) + " KB)"));
    return;
  }
  auto job = std::make_shared<RenderJob>();
  job->reply = std::move(reply);
  job->read_layout = request.read_layout;
  job->holder = take_view();
  job->view = job->holder->view;
  job->zoom = request.zoom;
  set_view_size(*job->holder, render_width, render_height, request.zoom);
  connect_job(*job);
  // The job lives while the timer does; finish removes it.
  job->timer = g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(request.time_limit.count()), on_time_limit,
                                  hold(job), [](gpointer data) { adopt(data); });
  job->markup = std::move(request.markup);
  job->stack = request.stack;
  start_page(job);
}

}  // namespace nw::platform
