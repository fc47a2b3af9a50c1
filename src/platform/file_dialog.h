#pragma once
// The desktop's own file dialogs.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "platform/app.h"

namespace nw::platform {

struct SaveDialogRequest {
  std::string window_label;  // the window the dialog belongs to
  std::string title;
  std::string suggested_name;                   // file name offered, no folder
  std::optional<std::filesystem::path> folder;  // where it starts; the dialog's own choice if none
};

// Called once on the main thread with the chosen path, nothing when the user cancelled, or a
// failure when no dialog could be shown.
using SaveDialogDone = std::function<void(Result<std::optional<std::filesystem::path>>)>;

// Shows a save dialog without blocking (the main loop keeps running) and returns at once.
// Any thread.
void save_file_dialog(AppHandle app, SaveDialogRequest request, SaveDialogDone done);

// Called once on the main thread with the files chosen (none when the user cancelled).
using OpenDialogDone = std::function<void(Result<std::vector<std::filesystem::path>>)>;

// Shows an open dialog for several pictures (PNG, JPEG, WebP, GIF) without blocking. Any thread.
void open_pictures_dialog(AppHandle app, std::string window_label, OpenDialogDone done);

}  // namespace nw::platform
