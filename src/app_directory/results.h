#pragma once
// The markup generated for each screenshot, kept as
// $XDG_DATA_HOME/io.notewick.Notewick/results/<screenshot file name>.html.
#include <cstddef>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/result.h"

namespace nw::app_directory {

inline constexpr std::string_view RESULT_SUFFIX = ".html";
// The largest result kept or read: the service's replies are bounded at 32 MiB as well.
inline constexpr size_t MAX_RESULT_BYTES = size_t(32) << 20;

// The result file's name for a screenshot path: its last component plus ".html". Fails unless that
// component is a plain file name (not empty, no dot first, no NUL, not "." or "..").
Result<std::string> result_file_name(std::string_view screenshot_path);

// The file kept for a screenshot in the results folder: its file name plus `suffix`.
Result<std::filesystem::path> result_file_path(std::string_view screenshot_path, std::string_view suffix);

// The `load_result` command: the saved markup as a JSON text, or null when there is none.
Result<nlohmann::json> load_result(std::string_view screenshot_path);

// The `store_result` command: saves `markup` atomically, as the current version's new markup
// (see result_versions.h). Value null.
Result<nlohmann::json> store_result(std::string_view screenshot_path, std::string_view markup);

// The `get_result_files` command: the screenshot file names that have a saved result, sorted.
Result<nlohmann::json> result_files_json();

}  // namespace nw::app_directory
