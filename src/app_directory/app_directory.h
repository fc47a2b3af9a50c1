#pragma once
// The per-user application-data folder and the listing of saved screenshots.
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace nw::app_directory {

// The subfolder of the application-data folder that holds the screenshots.
inline constexpr std::string_view SCREENSHOTS_FOLDER = "screenshots";

// $XDG_DATA_HOME (else ~/.local/share) joined with the application identifier, then
// `subfolder` when given. Nothing when no home folder is known. Touches no disk.
std::optional<std::filesystem::path> get_app_directory(std::optional<std::string_view> subfolder);

// The screenshot folder (see get_app_directory); nothing when no home folder is known.
std::optional<std::filesystem::path> screenshot_directory();

// Full paths of the image files directly in the folder, newest modification time first;
// nothing when the folder is missing or is no folder.
Result<std::optional<std::vector<std::string>>> list_images_in_directory_sorted(
    std::optional<std::string_view> subfolder);

// The same listing for an explicit folder (the function above resolves the folder first).
Result<std::optional<std::vector<std::string>>> list_images_in_folder_sorted(const std::filesystem::path& folder);

// The reply of the command that lists the screenshot folder: a JSON array of path texts,
// newest first, or JSON null while the folder does not exist yet.
Result<nlohmann::json> screenshot_files_json();

}  // namespace nw::app_directory
