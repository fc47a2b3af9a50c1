// The application's own page scheme (embedded front end) and the `asset` scheme.
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "core/owned.h"
#include "platform/glib/fd_range_stream.h"
#include "platform/gtk/shell_gtk.h"
#include "platform/main_thread.h"
#include "platform/webkit/asset_request.h"

namespace nw::platform {

namespace {

constexpr const char* kResourceRoot = "/io/notewick/Notewick/dist/";

struct MimeRule {
  const char* suffix;
  const char* mime;
};

constexpr MimeRule kMimeTypes[] = {
    {".html", "text/html"},    {".js", "text/javascript"},    {".mjs", "text/javascript"},  {".css", "text/css"},
    {".svg", "image/svg+xml"}, {".json", "application/json"}, {".png", "image/png"},        {".ico", "image/x-icon"},
    {".woff2", "font/woff2"},  {".txt", "text/plain"},        {".map", "application/json"},
};

std::string mime_for(const std::string& path) {
  for (const MimeRule& rule : kMimeTypes) {
    if (g_str_has_suffix(path.c_str(), rule.suffix)) return rule.mime;
  }
  g_autofree char* type = g_content_type_guess(path.c_str(), nullptr, 0, nullptr);
  g_autofree char* mime = g_content_type_get_mime_type(type);
  return mime ? mime : "application/octet-stream";
}

GBytes* lookup_embedded(const std::string& path) {
  const std::string key = kResourceRoot + path;
  return g_resources_lookup_data(key.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
}

void finish(WebKitURISchemeRequest* request, GInputStream* stream, gint64 length, int status, const std::string& mime,
            SoupMessageHeaders* headers) {
  g_autoptr(WebKitURISchemeResponse) response = webkit_uri_scheme_response_new(stream, length);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  if (!mime.empty()) webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  if (headers) webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
}

void finish_empty(WebKitURISchemeRequest* request, int status) {
  g_autoptr(GInputStream) empty = g_memory_input_stream_new();
  finish(request, empty, 0, status, "text/plain", nullptr);
}

// A path, else the path plus ".html", else the page itself.
void serve_page(WebKitURISchemeRequest* request, gpointer) {
  std::string path = webkit_uri_scheme_request_get_path(request);
  while (!path.empty() && path.front() == '/') path.erase(0, 1);
  g_autoptr(GBytes) data = path.empty() ? nullptr : lookup_embedded(path);
  if (!data && !path.empty()) {
    data = lookup_embedded(path + ".html");
    if (data) {
      std::fprintf(stderr, "asset %s not found; fallback to %s.html\n", path.c_str(), path.c_str());
      path += ".html";
    }
  }
  if (!data) {
    path = "index.html";
    data = lookup_embedded(path);
  }
  if (!data) {
    finish_empty(request, 404);
    return;
  }
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(data);
  finish(request, stream, static_cast<gint64>(g_bytes_get_size(data)), 200, mime_for(path), nullptr);
}

// One asset request on its way: taken on the main thread, decided and opened on a file
// worker (a FIFO, a slow disk or a huge file never holds up the page), answered on the main
// thread again.
struct AssetJob {
  UniqueHandle<WebKitURISchemeRequest*, g_object_unref> request;
  std::string uri;
  std::optional<std::string> range;
  std::filesystem::path scope;
  AssetAnswer answer;
  std::optional<std::string> picture;  // served in the file's place: the page decodes no larger one
};

// A picture larger than the page may decode is given smaller, or refused past the pixel bound.
void fit_for_page(AssetJob& job, const ShellConfig& config) {
  if (!config.page_picture || (job.answer.status != 200 && job.answer.status != 206)) return;
  auto picture = config.page_picture(job.answer.fd.get(), job.answer.file);
  if (!picture) {
    job.answer.fd.reset();
    job.answer.status = 413;
    return;
  }
  job.picture = std::move(*picture);
}

void finish_asset(AssetJob& job) {
  WebKitURISchemeRequest* request = job.request.get();
  AssetAnswer& answer = job.answer;
  if (answer.status != 200 && answer.status != 206) {
    finish_empty(request, answer.status);
    return;
  }
  if (job.picture) {
    g_autoptr(GBytes) bytes = g_bytes_new(job.picture->data(), job.picture->size());
    g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
    finish(request, stream, static_cast<gint64>(job.picture->size()), 200, "image/png", nullptr);
    return;
  }
  const uint64_t length = answer.file_size == 0 ? 0 : answer.range.last - answer.range.first + 1;
  g_autoptr(GInputStream) stream = fd_range_stream_new(std::move(answer.fd), answer.range.first, length);
  g_autoptr(SoupMessageHeaders) headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Accept-Ranges", "bytes");
  if (answer.status == 206) {
    const std::string content_range = "bytes " + std::to_string(answer.range.first) + "-" +
                                      std::to_string(answer.range.last) + "/" + std::to_string(answer.file_size);
    soup_message_headers_append(headers, "Content-Range", content_range.c_str());
  }
  // The response takes the headers over.
  finish(request, stream, static_cast<gint64>(length), answer.status, mime_for(answer.file.string()),
         static_cast<SoupMessageHeaders*>(g_steal_pointer(&headers)));
}

// A thumbnail is small: made (or read from the cache) on a file worker, answered from memory.
struct ThumbnailJob {
  UniqueHandle<WebKitURISchemeRequest*, g_object_unref> request;
  std::string uri;
  std::filesystem::path scope;
  MakeThumbnail make;
  ThumbnailAnswer answer;
};

void finish_thumbnail(ThumbnailJob& job) {
  if (job.answer.status != 200) {
    finish_empty(job.request.get(), job.answer.status);
    return;
  }
  g_autoptr(GBytes) bytes = g_bytes_new(job.answer.png.data(), job.answer.png.size());
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
  finish(job.request.get(), stream, static_cast<gint64>(job.answer.png.size()), 200, "image/png", nullptr);
}

// Thumbnail requests waiting for a worker, newest last. A list scrolled far asks for whole
// screenfuls that are gone again before a worker is free, and WebKit does not tell a scheme
// handler when a picture is no longer wanted: workers take the newest request first (the rows
// in view now), and the oldest beyond a bound are answered at once without a picture.
constexpr size_t kMaxWaitingThumbnails = 64;

struct ThumbnailQueue {
  std::mutex mutex;
  std::deque<std::shared_ptr<ThumbnailJob>> waiting;
};

ThumbnailQueue& thumbnail_queue() {
  static ThumbnailQueue queue;
  return queue;
}

void make_newest_thumbnail() {
  std::shared_ptr<ThumbnailJob> job;
  {
    ThumbnailQueue& queue = thumbnail_queue();
    std::lock_guard lock(queue.mutex);
    if (queue.waiting.empty()) return;
    job = std::move(queue.waiting.back());
    queue.waiting.pop_back();
  }
  job->answer = answer_thumbnail_request(job->uri, job->scope, job->make);
  post_to_main([job] { finish_thumbnail(*job); });
}

void serve_thumbnail(WebKitURISchemeRequest* request, const Shell& shell) {
  auto job = std::make_shared<ThumbnailJob>();
  job->request.reset(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)));
  job->uri = webkit_uri_scheme_request_get_uri(request);
  job->scope = shell.config.asset_scope;
  job->make = shell.config.thumbnail;
  std::shared_ptr<ThumbnailJob> dropped;
  {
    ThumbnailQueue& queue = thumbnail_queue();
    std::lock_guard lock(queue.mutex);
    queue.waiting.push_back(std::move(job));
    if (queue.waiting.size() > kMaxWaitingThumbnails) {
      dropped = std::move(queue.waiting.front());
      queue.waiting.pop_front();
    }
  }
  if (dropped) finish_empty(dropped->request.get(), 503);
  run_on_worker(Pool::Files, make_newest_thumbnail);
}

void serve_asset(WebKitURISchemeRequest* request, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  if (thumbnail_box_in_url(webkit_uri_scheme_request_get_uri(request))) {
    serve_thumbnail(request, shell);
    return;
  }
  auto job = std::make_shared<AssetJob>();
  job->request.reset(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)));
  job->uri = webkit_uri_scheme_request_get_uri(request);
  SoupMessageHeaders* request_headers = webkit_uri_scheme_request_get_http_headers(request);
  if (const char* range = request_headers ? soup_message_headers_get_one(request_headers, "Range") : nullptr) {
    job->range = range;
  }
  job->scope = shell.config.asset_scope;
  run_on_worker(Pool::Files, [job, &config = shell.config] {
    job->answer = answer_asset_request(job->uri, job->range, job->scope);
    fit_for_page(*job, config);
    post_to_main([job] { finish_asset(*job); });
  });
}

}  // namespace

void register_schemes(Shell& shell, WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, kPageScheme, serve_page, &shell, nullptr);
  webkit_web_context_register_uri_scheme(context, kAssetScheme, serve_asset, &shell, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);
  webkit_security_manager_register_uri_scheme_as_secure(security, kAssetScheme);
}

}  // namespace nw::platform
