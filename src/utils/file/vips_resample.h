#pragma once
// Decode, Lanczos3 resample and PNG encode with libvips.
#include <functional>
#include <string>

#include "core/result.h"
#include "utils/file/file.h"

namespace nw::file {

// Decodes `encoded` (format from the content), resamples it to the size that
// `target_size` picks for the decoded size, and returns the result as PNG bytes
// with the decoded picture's bands and sample format.
Result<std::string> resample_to_png(const std::string& encoded, const std::function<ImageSize(ImageSize)>& target_size);

}  // namespace nw::file
