#pragma once
// The parts of a screenshot that fill a result's picture regions (markup/picture_regions.h),
// served to the live preview and the off-screen renderer by the markup context's own scheme.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace nw::platform {

// Cuts the box x, y, width x height from the screenshot open as `fd` (on a file worker).
using CropPicture = std::function<Result<std::string>(int fd, int x, int y, int width, int height)>;

// Set once at start-up, before any markup is shown: the folder whose screenshots may be cut, and
// the cutter. Until then every crop is answered "not found" (the page's grey placeholder).
void serve_picture_crops(std::filesystem::path scope, CropPicture crop);

// The address of that box of the screenshot named `file_name` in the folder.
std::string picture_crop_address(std::string_view file_name, int x, int y, int width, int height);

}  // namespace nw::platform
