#include "platform/webkit/markup_context.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "core/owned.h"
#include "markup/stack.h"
#include "platform/main_thread.h"
#include "platform/picture_crops.h"
#include "platform/webkit/asset_request.h"

namespace nw::platform {

namespace {

constexpr const char* kScheme = "notewick";
constexpr std::string_view kCropFolder = "/crops/";

struct CropSource {
  std::mutex mutex;
  std::filesystem::path scope;
  CropPicture crop;
};

CropSource& crop_source() {
  static CropSource source;
  return source;
}

void finish_empty(WebKitURISchemeRequest* request, int status) {
  g_autoptr(GInputStream) empty = g_memory_input_stream_new();
  g_autoptr(WebKitURISchemeResponse) response = webkit_uri_scheme_response_new(empty, 0);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  webkit_uri_scheme_request_finish_with_response(request, response);
}

// A crop is cut on a file worker (the screenshot is decoded) and answered on the main thread.
void serve_crop(WebKitURISchemeRequest* request) {
  struct Job {
    UniqueHandle<WebKitURISchemeRequest*, g_object_unref> request;
    std::string uri;
    std::filesystem::path scope;
    CropPicture crop;
    ThumbnailAnswer answer;
  };
  auto job = std::make_shared<Job>();
  job->request.reset(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)));
  job->uri = webkit_uri_scheme_request_get_uri(request);
  {
    CropSource& source = crop_source();
    std::lock_guard lock(source.mutex);
    job->scope = source.scope;
    job->crop = source.crop;
  }
  if (!job->crop) {
    finish_empty(request, 404);
    return;
  }
  run_on_worker(Pool::Files, [job] {
    job->answer = answer_crop_request(job->uri, job->scope, job->crop);
    post_to_main([job] {
      if (job->answer.status != 200) {
        finish_empty(job->request.get(), job->answer.status);
        return;
      }
      g_autoptr(GBytes) bytes = g_bytes_new(job->answer.png.data(), job->answer.png.size());
      g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
      g_autoptr(WebKitURISchemeResponse) response =
          webkit_uri_scheme_response_new(stream, static_cast<gint64>(job->answer.png.size()));
      webkit_uri_scheme_response_set_content_type(response, "image/png");
      webkit_uri_scheme_request_finish_with_response(job->request.get(), response);
    });
  });
}

// Serves the stacks' runtimes and the screenshot crops, nothing else.
void serve_runtime(WebKitURISchemeRequest* request, gpointer) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (path != nullptr && std::string_view(path).starts_with(kCropFolder)) {
    serve_crop(request);
    return;
  }
  g_autoptr(GBytes) data = nullptr;
  if (path != nullptr && markup::is_runtime_path(path)) {
    const std::string resource = std::string(markup::kRuntimeResourceRoot) + path;
    data = g_resources_lookup_data(resource.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  }
  if (!data) {
    g_autoptr(GError) error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    return;
  }
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(data);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(g_bytes_get_size(data)), "text/javascript");
}

// Every edit replaces the whole document and runs its runtimes again, so a renderer's
// memory is mostly documents already gone. WebKit's default limit is near the machine's size;
// this one makes the process give memory back once it holds more than a few documents' worth.
constexpr guint kMemoryLimitMiB = 256;
// Each check reads the process's whole /proc/self/smaps (some 2,500 mappings in a web process:
// about 20 ms of CPU), so a check every 2 s cost an idle preview or renderer about 1% of a core.
// Checked as often as WebKit does by default (and as the app's own page is), an idle process costs
// what any web process costs; a page that eats memory is ended within this time.
constexpr double kMemoryPollSeconds = 30;
// A page past 4 times the limit (1 GiB) is ended: its view then reports the process gone for
// exceeding its memory, and the pages say so. WebKit's default never ends a process.
constexpr double kMemoryKillThreshold = 4.0;

WebKitMemoryPressureSettings* new_memory_pressure_settings() {
  WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(settings, kMemoryLimitMiB);
  webkit_memory_pressure_settings_set_poll_interval(settings, kMemoryPollSeconds);
  webkit_memory_pressure_settings_set_kill_threshold(settings, kMemoryKillThreshold);
  return settings;
}

}  // namespace

void serve_picture_crops(std::filesystem::path scope, CropPicture crop) {
  CropSource& source = crop_source();
  std::lock_guard lock(source.mutex);
  source.scope = std::move(scope);
  source.crop = std::move(crop);
}

std::string picture_crop_address(std::string_view file_name, int x, int y, int width, int height) {
  g_autofree char* escaped = g_uri_escape_string(std::string(file_name).c_str(), nullptr, FALSE);
  return std::string("notewick://localhost") + std::string(kCropFolder) + escaped + "?box=" + std::to_string(x) + "," +
         std::to_string(y) + "," + std::to_string(width) + "," + std::to_string(height);
}

void turn_off_link_hints(WebKitSettings* settings) {
  static constexpr const char* kHints[] = {"LinkPreconnect", "LinkPreconnectEarlyHints", "LinkDNSPrefetch",
                                           "LinkPrefetch", "LinkPreload"};
  g_autoptr(WebKitFeatureList) features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    for (const char* hint : kHints) {
      if (std::strcmp(webkit_feature_get_identifier(feature), hint) == 0) {
        webkit_settings_set_feature_enabled(settings, feature, FALSE);
      }
    }
  }
}

gboolean answer_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer) {
  if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
    webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
  }
  return TRUE;
}

bool is_own_document_load(WebKitPolicyDecision* decision) {
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  return uri != nullptr && std::strcmp(uri, kMarkupBaseUri) == 0;
}

WebKitWebContext* new_markup_context() {
  g_autoptr(WebKitWebsiteDataManager) data = webkit_website_data_manager_new_ephemeral();
  g_autoptr(WebKitMemoryPressureSettings) pressure = new_memory_pressure_settings();
  auto* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data,
                                                  "memory-pressure-settings", pressure, nullptr));
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(context, kScheme, serve_runtime, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  return context;
}

}  // namespace nw::platform
