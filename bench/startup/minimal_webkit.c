// The reference for the start-up benchmark: the least a WebKitGTK 4.1 program does to show the
// same front end. An 800x600 window holding one web view that loads index.html from a folder
// through a custom scheme (the built page uses absolute paths, which file:// URLs would resolve
// against the file-system root), registered secure and CORS-enabled as module scripts need.
//
// Usage: minimal_webkit DIST_DIR
// Prints load_finished_ns=<CLOCK_MONOTONIC> when the main page's load finishes.
#include <gtk/gtk.h>
#include <stdio.h>
#include <time.h>
#include <webkit2/webkit2.h>

static const char* dist_dir;

static const char* mime_for(const char* path) {
  if (g_str_has_suffix(path, ".html")) return "text/html";
  if (g_str_has_suffix(path, ".js")) return "text/javascript";
  if (g_str_has_suffix(path, ".css")) return "text/css";
  if (g_str_has_suffix(path, ".svg")) return "image/svg+xml";
  return "application/octet-stream";
}

static void serve(WebKitURISchemeRequest* request, gpointer unused) {
  (void)unused;
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (strstr(path, "..")) path = "/index.html";
  char* file_path = g_build_filename(dist_dir, path, NULL);
  GFile* file = g_file_new_for_path(file_path);
  GFileInputStream* stream = g_file_read(file, NULL, NULL);
  g_object_unref(file);
  if (!stream) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    g_free(file_path);
    return;
  }
  webkit_uri_scheme_request_finish(request, G_INPUT_STREAM(stream), -1, mime_for(file_path));
  g_object_unref(stream);
  g_free(file_path);
}

static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer unused) {
  (void)view;
  (void)unused;
  if (event != WEBKIT_LOAD_FINISHED) return;
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  printf("load_finished_ns=%lld\n", (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec);
  fflush(stdout);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s DIST_DIR\n", argv[0]);
    return 2;
  }
  dist_dir = argv[1];
  gtk_init(NULL, NULL);
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "bench", serve, NULL, NULL);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "bench");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bench");

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bench://localhost/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
