// Start-up of the GTK application: the command line, one instance per session, the main window.
#include "platform/gtk/shell_gtk.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/desktop.h"
#include "platform/glib/instance_registration.h"
#include "platform/main_thread.h"

namespace nw::platform {

namespace {

const GOptionEntry kOptions[] = {
    {"capture", 0, 0, G_OPTION_ARG_NONE, nullptr,
     "Open the selection overlay of the running instance (starting one when none runs); =window to capture the "
     "window clicked, =screen to capture the monitor under the pointer",
     nullptr},
    // `--capture=screen` and `--capture=window` arrive as these (see spelled_options): plain
    // `--capture` stays a flag.
    {"capture-screen", 0, G_OPTION_FLAG_HIDDEN, G_OPTION_ARG_NONE, nullptr, "Capture the monitor under the pointer",
     nullptr},
    {"capture-window", 0, G_OPTION_FLAG_HIDDEN, G_OPTION_ARG_NONE, nullptr,
     "Open the selection overlay to capture the window clicked", nullptr},
    {"capture-last", 0, 0, G_OPTION_ARG_NONE, nullptr,
     "Capture the region of the last capture again, without the overlay", nullptr},
    {"version", 0, 0, G_OPTION_ARG_NONE, nullptr, "Print the version and exit", nullptr},
    {G_OPTION_REMAINING, 0, 0, G_OPTION_ARG_FILENAME_ARRAY, nullptr, "Pictures to open as screenshots", "[FILE...]"},
    {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr},
};

// The first command line of the primary instance creates the main window and runs set-up.
bool ensure_started(Shell& shell) {
  if (shell.started) return shell.start_error.empty();
  shell.started = true;
  WindowSettings main;
  main.label = shell.config.main_label;
  main.page = shell.config.main_page;
  if (auto created = create_window(shell, main); !created) {
    shell.start_error = "the main window could not be created: " + created.error().message;
    g_application_quit(G_APPLICATION(shell.app));
    return false;
  }
  apply_keep_running(shell);
  if (shell.config.setup) shell.config.setup(AppHandle{&shell});
  return true;
}

// Runs in the process that was launched, before it looks for a running instance.
gint on_local_options(GApplication* application, GVariantDict* options, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  if (g_variant_dict_contains(options, "version")) {
    std::printf("%s %s\n", shell.config.product_name.c_str(), shell.config.version.c_str());
    return 0;
  }
  // Window classes follow the program name: the launcher's StartupWMClass. (Up to here it was
  // the command's own name, which --help prints.)
  g_set_prgname(shell.config.identifier.c_str());
  // Before GDK, which reads its settings through the portal.
  introduce_app_to_desktop(shell.config.identifier);
  // GDK picks the session's own display (Wayland first); capture and shortcuts follow the session.
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* wayland = g_getenv("WAYLAND_DISPLAY");
    const char* display = wayland && *wayland ? wayland : g_getenv("DISPLAY");
    shell.start_error = std::string("cannot open display") + (display && *display ? std::string(" ") + display : "");
    return 1;
  }
  // One desktop back end for the whole session, by the display GDK opened.
  use_desktop(desktop_for_session());
  // Registered here rather than by g_application_run, which gives up when the running instance
  // quits as this launch looks for it.
  GError* error = nullptr;
  if (!register_instance(application, &error)) {
    shell.start_error = std::string("could not register on the session bus: ") + error->message;
    g_error_free(error);
    return 1;
  }
  return -1;
}

// The pictures named on a command line, made absolute against that launch's own folder.
std::vector<std::filesystem::path> named_files(GApplicationCommandLine* command_line, GVariantDict* options) {
  std::vector<std::filesystem::path> files;
  g_autofree const char** names = nullptr;
  if (!g_variant_dict_lookup(options, G_OPTION_REMAINING, "^a&ay", &names) || names == nullptr) return files;
  for (const char** name = names; *name != nullptr; ++name) {
    g_autoptr(GFile) file = g_application_command_line_create_file_for_arg(command_line, *name);
    g_autofree char* path = g_file_get_path(file);
    if (path != nullptr) files.emplace_back(path);
  }
  return files;
}

// Runs in the primary instance for its own command line and for every later launch's.
gint on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  const bool first = !shell.started;
  if (!ensure_started(shell)) return 1;
  GVariantDict* options = g_application_command_line_get_options_dict(command_line);
  if (g_variant_dict_contains(options, "capture-screen")) {
    if (shell.config.capture_screen) shell.config.capture_screen(AppHandle{&shell}, 0);
  } else if (g_variant_dict_contains(options, "capture-window")) {
    if (shell.config.capture_window) shell.config.capture_window(AppHandle{&shell});
  } else if (g_variant_dict_contains(options, "capture")) {
    if (shell.config.capture) shell.config.capture(AppHandle{&shell});
  } else if (g_variant_dict_contains(options, "capture-last")) {
    // From another process, only the user's Capture in the main window captures.
    if (g_application_command_line_get_is_remote(command_line)) {
      ask_capture_last(shell);
    } else if (shell.config.capture_last) {
      shell.config.capture_last(AppHandle{&shell});
    }
  } else if (auto files = named_files(command_line, options); !files.empty()) {
    present_main(shell, GDK_CURRENT_TIME);
    if (shell.config.import_files) shell.config.import_files(AppHandle{&shell}, std::move(files));
  } else if (!first) {
    present_main(shell, GDK_CURRENT_TIME);
  }
  return 0;
}

void on_startup(GtkApplication*, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  shell.context = create_web_context(shell);
  refuse_profiler_calls(shell.app);
  install_menu(shell);
  follow_color_scheme(shell);
  gtk_window_set_default_icon_name(shell.config.identifier.c_str());
}

}  // namespace

// `--capture=screen` and `--capture=window` as the hidden flags `--capture-screen` and
// `--capture-window`, since a flag cannot take a value and an option with one would refuse plain
// `--capture`; any other value of --capture is left for GOption to refuse.
std::vector<char*> spelled_options(int argc, char** argv) {
  static char capture_screen[] = "--capture-screen";
  static char capture_window[] = "--capture-window";
  std::vector<char*> args(argv, argv + argc);
  for (char*& arg : args) {
    if (std::strcmp(arg, "--capture=screen") == 0) arg = capture_screen;
    if (std::strcmp(arg, "--capture=window") == 0) arg = capture_window;
  }
  args.push_back(nullptr);
  return args;
}

Result<int> run_shell(const ShellConfig& config, int argc, char** argv) {
  bind_main_thread();
  g_set_application_name(config.product_name.c_str());

  Shell shell;
  shell.config = config;
  shell.keep_running = config.keep_running;
  const std::string id = application_id(config.identifier);
  g_autoptr(GtkApplication) app = new_application(id);
  shell.app = app;
  g_application_add_main_option_entries(G_APPLICATION(app), kOptions);
  g_signal_connect(app, "handle-local-options", G_CALLBACK(on_local_options), &shell);
  g_signal_connect(app, "startup", G_CALLBACK(on_startup), &shell);
  g_signal_connect(app, "command-line", G_CALLBACK(on_command_line), &shell);
  std::vector<char*> args = spelled_options(argc, argv);
  const int status = g_application_run(G_APPLICATION(app), argc, args.data());
  if (!shell.start_error.empty()) return fail(shell.start_error);
  return status;
}

}  // namespace nw::platform
