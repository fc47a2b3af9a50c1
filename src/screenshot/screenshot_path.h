#pragma once
#include <ctime>
#include <filesystem>
#include <string>

#include "core/result.h"

namespace nw::screenshot {

// A new timestamped path ("%Y-%m-%d_%H-%M-%S.png", local time) in the screenshot
// folder, which is created with its missing parents first. The file is not created.
Result<std::filesystem::path> get_screenshot_path();

// The file name for the local time of `moment`, e.g. "2024-03-07_09-05-42.png".
std::string screenshot_file_name(std::time_t moment);

}  // namespace nw::screenshot
