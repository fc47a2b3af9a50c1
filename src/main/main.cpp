// Notewick's entry: logging first, then the shell with the command dispatcher and the
// set-up step that registers the capture shortcut.
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>

#include "app_directory/app_directory.h"
#include "app_directory/screenshot_files.h"
#include "core/app_config.h"
#include "core/log.h"
#include "core/memory_pages.h"
#include "main/background_setting.h"
#include "main/commands.h"
#include "overlay/overlay.h"
#include "platform/main_thread.h"
#include "platform/picture_crops.h"
#include "platform/shell.h"
#include "screenshot/import_command.h"
#include "screenshot/screenshot_command.h"
#include "settings/capture_settings.h"
#include "utils/file/picture_crop.h"
#include "utils/file/thumbnail.h"
#include "utils/file/vips_support.h"

namespace {

using namespace nw;

// Links opening a new window may go to the desktop's handler only when they match.
constexpr const char* kLinkPattern = R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";

constexpr std::chrono::milliseconds kPrepareOverlayAfter{1500};

void setup(platform::AppHandle app) {
  // Deletions whose undo time ran out while the program was not running.
  platform::run_on_worker(platform::Pool::Files, [] { app_directory::remove_everything_put_aside(); });
  if (auto registered = overlay::register_shortcut(app); !registered) {
    std::fprintf(stderr, "Unable to register shortcut: %s\n", registered.error().message.c_str());
  }
  // The overlay's window and page are made soon after start and painted once unseen, so the first
  // show costs what a later one does; not at once, where its page would take the processor from
  // the main page's first frame. A shortcut pressed before then makes them itself.
  platform::post_to_main_after(kPrepareOverlayAfter, [app] {
    if (auto made = overlay::prepare_overlay(app); !made) {
      std::fprintf(stderr, "Unable to prepare the overlay: %s\n", made.error().message.c_str());
    }
  });
}

// `--capture`, the status icon's Capture item and the shortcut all open the overlay the same way.
void capture(platform::AppHandle app) {
  if (auto toggled = overlay::toggle_overlay_window(app); !toggled) {
    std::fprintf(stderr, "Unable to toggle the overlay: %s\n", toggled.error().message.c_str());
  }
}

// `--capture=window` and the menus' "Capture window": the overlay, for a click on a window.
void capture_window(platform::AppHandle app) {
  if (auto opened = overlay::open_overlay_for(app, overlay::OverlayPurpose::Window); !opened) {
    std::fprintf(stderr, "Unable to open the overlay: %s\n", opened.error().message.c_str());
  }
}

// `--capture-last` and the menu item: on the capture worker, like a capture from the overlay.
void capture_last(platform::AppHandle app) {
  platform::run_on_worker(platform::Pool::Capture, [app] {
    if (auto captured = screenshot::capture_last_region(app); !captured) {
      std::fprintf(stderr, "Unable to capture the last region: %s\n", captured.error().message.c_str());
    }
  });
}

// The menu's Open Pictures and `notewick FILE...`: read and converted on a files worker.
void open_pictures(platform::AppHandle app) {
  platform::run_on_worker(platform::Pool::Files, [app] { screenshot::open_and_tell(app); });
}

// The menu's Settings...: the main window's page shows its settings.
void open_settings(platform::AppHandle app) {
  (void)platform::emit_to_all(app, "open_settings", nlohmann::json::object());
}

void import_files(platform::AppHandle app, std::vector<std::filesystem::path> files) {
  platform::run_on_worker(platform::Pool::Files,
                          [app, files = std::move(files)] { screenshot::import_and_tell(app, files); });
}

// A drop from another program: as the command line's files, and its web addresses named.
void import_dropped(platform::AppHandle app, std::vector<std::filesystem::path> files,
                    std::vector<std::string> addresses) {
  platform::run_on_worker(platform::Pool::Files, [app, files = std::move(files), addresses = std::move(addresses)] {
    screenshot::import_and_tell(app, files, addresses);
  });
}

// "Capture screen" (after a delay for "Capture with delay"): on the capture worker.
void capture_screen(platform::AppHandle app, int delay_seconds) {
  platform::run_on_worker(platform::Pool::Capture, [app, delay_seconds] {
    std::this_thread::sleep_for(std::chrono::seconds(delay_seconds));
    if (auto captured = screenshot::capture_monitor_under_pointer(app); !captured) {
      std::fprintf(stderr, "Unable to capture the screen: %s\n", captured.error().message.c_str());
    }
  });
}

// Another process asked for the last region: the main window (shown next) tells its page, which
// shows the region with a Capture button (`capture_last_region` when pressed). While the user is
// selecting, the overlay shows the region held instead, for Enter to capture: the main window
// would come up under the overlay, out of sight.
bool ask_capture_last(platform::AppHandle app) {
  const auto region = settings::last_capture_region();
  if (region) {
    if (auto held = overlay::hold_in_overlay(app, *region); held && *held) return false;
  }
  nlohmann::json payload{{"region", nullptr}};
  if (region) {
    payload["region"] = {{"x", region->left}, {"y", region->top}, {"width", region->width}, {"height", region->height}};
  }
  if (auto sent = platform::emit_to_all(app, "capture_last_asked", payload); !sent) {
    std::fprintf(stderr, "Unable to ask about the last region: %s\n", sent.error().message.c_str());
  }
  return true;
}

void on_command(platform::AppHandle app, const std::string& name, const nlohmann::json& args, platform::ReplyFn reply) {
  main::dispatch(main::command_table(), app, name, args, [reply = std::move(reply)](main::Reply answer) {
    if (answer.ok) return reply(std::move(answer.value));
    reply(fail(answer.kind, answer.value.is_string() ? answer.value.get<std::string>() : answer.value.dump()));
  });
}

platform::ShellConfig shell_config() {
  platform::ShellConfig config;
  config.product_name = std::string(config::PRODUCT_NAME);
  config.version = std::string(config::VERSION);
  config.identifier = std::string(config::IDENTIFIER);
  config.main_label = "main";
  config.main_page = "index.html";
  config.title = std::string(config::PRODUCT_NAME);
  config.width = 800;
  config.height = 600;
  config.link_pattern = kLinkPattern;
  config.asset_scope = app_directory::screenshot_directory().value_or(std::filesystem::path());
  config.thumbnail = [cache = file::thumbnail_cache_directory().value_or(std::filesystem::path())](
                         int fd, const std::filesystem::path& path, int width, int height) {
    return file::thumbnail_png(fd, path, width, height, cache);
  };
  config.page_picture = [cache = file::thumbnail_cache_directory().value_or(std::filesystem::path())](
                            int fd, const std::filesystem::path& path) {
    return file::picture_for_page(fd, path, cache);
  };
  config.on_command = on_command;
  config.setup = setup;
  config.capture = capture;
  config.capture_last = capture_last;
  config.capture_screen = capture_screen;
  config.capture_window = capture_window;
  config.ask_capture_last = ask_capture_last;
  config.open_pictures = open_pictures;
  config.open_settings = open_settings;
  config.import_files = import_files;
  config.import_dropped = import_dropped;
  config.keep_running = main::keep_running_in_background();
  return config;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef NOTEWICK_LIST_COMMANDS
  // The command table's names, one a line: a test holds the page's contract against them.
  if (argc == 2 && std::string_view(argv[1]) == "--list-commands") {
    for (const main::Command& command : main::command_table()) {
      std::printf("%.*s\n", static_cast<int>(command.name.size()), command.name.data());
    }
    return 0;
  }
#endif
  share_one_heap();
  log::setup_logging();
  // Before any thread: the thumbnail and capture workers use libvips from the first frame on.
  if (!file::start_vips()) {
    std::fprintf(stderr, "%s: the image library did not start; captures and thumbnails will fail\n",
                 std::string(config::PRODUCT_NAME).c_str());
  }
  // The picture regions of a result are filled from its screenshot, a file of the same folder.
  platform::serve_picture_crops(app_directory::screenshot_directory().value_or(std::filesystem::path()),
                                file::picture_crop_png);
  auto ran = platform::run_shell(shell_config(), argc, argv);
  if (!ran) {
    std::fprintf(stderr, "%s: running the application failed: %s\n", std::string(config::PRODUCT_NAME).c_str(),
                 ran.error().message.c_str());
    return 1;
  }
  return *ran;
}
