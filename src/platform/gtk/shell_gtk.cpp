// Start-up of the GTK application and its main window.
#include "platform/main_thread.h"
#include "platform/gtk/shell_gtk.h"

namespace nw::platform {

namespace {

void on_activate(GtkApplication*, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  if (shell.started) {
    if (auto* main = find_window(shell, shell.config.main_label)) gtk_window_present(main->window);
    return;
  }
  shell.started = true;
  WindowSettings main;
  main.label = shell.config.main_label;
  main.page = shell.config.main_page;
  if (auto created = create_window(shell, main); !created) {
    shell.start_error = "the main window could not be created: " + created.error().message;
    g_application_quit(G_APPLICATION(shell.app));
    return;
  }
  if (shell.config.setup) shell.config.setup(AppHandle{&shell});
}

void on_startup(GtkApplication*, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  shell.context = create_web_context(shell);
  install_menu(shell);
}

}  // namespace

Result<void> run_shell(const ShellConfig& config) {
  bind_main_thread();
  // The capture and the key grab speak X11; under Wayland the app runs on XWayland.
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    return fail(std::string("cannot open display") + (display && *display ? std::string(" ") + display : ""));
  }
  g_set_application_name(config.product_name.c_str());
  g_set_prgname(config.identifier.c_str());

  Shell shell;
  shell.config = config;
  g_autoptr(GtkApplication) app = gtk_application_new(config.identifier.c_str(), G_APPLICATION_NON_UNIQUE);
  shell.app = app;
  g_signal_connect(shell.app, "startup", G_CALLBACK(on_startup), &shell);
  g_signal_connect(shell.app, "activate", G_CALLBACK(on_activate), &shell);
  char* argv[] = {const_cast<char*>(config.identifier.c_str()), nullptr};
  const int status = g_application_run(G_APPLICATION(shell.app), 1, argv);
  if (!shell.start_error.empty()) return fail(shell.start_error);
  if (status != 0) return fail("the application ended with status " + std::to_string(status));
  return {};
}

}  // namespace nw::platform
