#pragma once
// Taking in pictures the user names (the Open dialog, the command line, a drop or a paste).
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/result.h"
#include "platform/app.h"

namespace nw::screenshot {

// Imports each file in order, each announced as a capture is once written. Answers
// {"imported": [paths written], "failed": [{"file", "message"}]}; a refused file writes
// nothing and the others still go in. `addresses` (of a dropped or pasted file list) name no file
// of this computer: never fetched, each is a failure that says so. Not on the main thread.
nlohmann::json import_pictures(platform::AppHandle app, const std::vector<std::filesystem::path>& files,
                               const std::vector<std::string>& addresses = {});

// The same for the bytes of one picture (an image pasted or dropped); `name` says where it came
// from in a failure.
nlohmann::json import_picture_data(platform::AppHandle app, const std::string& bytes, const std::string& name);

// As import_pictures, and the failures, if any, told to the pages with `import_failed`
// (no page asked, so no reply carries them): the command line and the Open dialog.
void import_and_tell(platform::AppHandle app, const std::vector<std::filesystem::path>& files,
                     const std::vector<std::string>& addresses = {});

// The Open dialog (several pictures at once), then import_pictures of those chosen; JSON null
// when the user cancelled. Waits for the dialog: not on the main thread.
Result<nlohmann::json> open_and_import(platform::AppHandle app);

// open_and_import from the menu's item: the failures told as import_and_tell does.
void open_and_tell(platform::AppHandle app);

}  // namespace nw::screenshot
