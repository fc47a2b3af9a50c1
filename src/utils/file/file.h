#pragma once
// Reading a saved screenshot back as a scaled PNG in Base64.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"

namespace nw::file {

// The picture in `path` resampled (Lanczos3) to touch the edge of the box
// max_width x max_height, encoded as PNG, as padded standard Base64.
Result<std::string> encode_image_to_base64(std::string_view path, uint32_t max_width, uint32_t max_height);

}  // namespace nw::file
