#pragma once
// The window and web-view application shell: start-up, the main window, the pages'
// schemes and the command bridge.
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "platform/app.h"

namespace nw::platform {

// Answers one page command with its value or its failure. Called once, on the main thread.
using ReplyFn = std::function<void(Result<nlohmann::json> answer)>;
using CommandHandler =
    std::function<void(AppHandle app, const std::string& name, const nlohmann::json& args, ReplyFn reply)>;

struct ShellConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string main_label;
  std::string main_page;
  std::string title;
  int width = 800;
  int height = 600;
  // Links opening a new window go to the desktop's handler only when they match this.
  std::string link_pattern;
  // Files directly in this folder may be read by pages through `asset` URLs.
  std::filesystem::path asset_scope;
  // Makes the thumbnails `asset` URLs ask for with `?thumbnail=WIDTHxHEIGHT` (on a file worker).
  std::function<Result<std::string>(int fd, const std::filesystem::path& file, int width, int height)> thumbnail;
  // What the page is given for a picture `asset` URL names (on a file worker): nothing to serve
  // the file itself, PNG bytes of a smaller picture in its place, or a failure (refused, 413).
  std::function<Result<std::optional<std::string>>(int fd, const std::filesystem::path& file)> page_picture;
  CommandHandler on_command;
  // Called once after the main window exists, before events are delivered.
  std::function<void(AppHandle)> setup;
  // Opens the selection overlay: run for `--capture` and the menus' "Capture region".
  std::function<void(AppHandle)> capture;
  // Opens the selection overlay for a window (a click takes the window under the pointer): run for
  // `--capture=window` and the menus' "Capture window".
  std::function<void(AppHandle)> capture_window;
  // Captures the region of the last capture again, without the overlay: run for `--capture-last`
  // and the menu's "Capture the last region again".
  std::function<void(AppHandle)> capture_last;
  // Captures the monitor under the pointer after `delay_seconds`, without the overlay: run for
  // `--capture=screen` and the menu's "Capture screen" and "Capture with delay" items.
  std::function<void(AppHandle, int delay_seconds)> capture_screen;
  // Asked from another process (`--capture-last`, or the capture-last action over the bus): this
  // offers the capture for the user to confirm, and answers whether the main window's page asks
  // (the window is then shown) or the question went elsewhere (the open overlay holds the region).
  std::function<bool(AppHandle)> ask_capture_last;
  // The menu's "Settings..." (Ctrl+,): the main window's page shows its settings.
  std::function<void(AppHandle)> open_settings;
  // The menu's "Open Pictures..." (Ctrl+O): choose pictures to take in as screenshots.
  std::function<void(AppHandle)> open_pictures;
  // `notewick FILE...`, in the running instance: the files named, made absolute against the
  // launching process's folder.
  std::function<void(AppHandle, std::vector<std::filesystem::path>)> import_files;
  // What another program drops on the main window: its files of this computer, and the
  // addresses it named that are not (never fetched: the user is told).
  std::function<void(AppHandle, std::vector<std::filesystem::path> files, std::vector<std::string> addresses)>
      import_dropped;
  // Whether closing the main window keeps the application running (see set_keep_running).
  bool keep_running = false;
};

// Runs the application with the process's command line until it ends and answers the exit
// status. One instance runs per session: a later launch hands its command line to the
// running one and ends. Fails when the shell cannot start (no display).
Result<int> run_shell(const ShellConfig& config, int argc, char** argv);

// With `keep_running`, closing the main window hides it (or minimises it when the desktop
// shows no status icons) behind the status icon (Open, the capture entries, Quit); without it,
// closing the main window quits the application.
void set_keep_running(AppHandle app, bool keep_running);

}  // namespace nw::platform
