#pragma once
#include <filesystem>

#include "core/result.h"

namespace nw::screenshot {

// A new timestamped path ("%Y-%m-%d_%H-%M-%S.png", local time) in the screenshot
// folder, which is created with its missing parents first. The file is not created.
Result<std::filesystem::path> get_screenshot_path();

}  // namespace nw::screenshot
