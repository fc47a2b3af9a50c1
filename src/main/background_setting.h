#pragma once
// "Keep running in the background": whether closing the main window keeps the app (and its
// shortcut) running. Off unless stored on; kept as the member "keepRunningInBackground" of the
// settings file, whose other members are left as they are.
#include <filesystem>

#include "core/result.h"

namespace nw::main {

// $XDG_CONFIG_HOME/io.notewick.Notewick/settings.json
std::filesystem::path settings_file();

bool keep_running_in_background();
Result<void> store_keep_running_in_background(bool enabled);

}  // namespace nw::main
