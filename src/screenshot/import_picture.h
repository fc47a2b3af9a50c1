#pragma once
// Pictures the user already has (opened, dropped, pasted, named on the command line) taken in as
// screenshots: decoded whole and bounded, then written as PNG into the screenshot folder under
// the usual timestamped name, so every later step treats them as captures.
#include <cstddef>
#include <filesystem>
#include <string>

#include "core/result.h"

namespace nw::screenshot {

// The largest picture file taken in. A 40-million-pixel JPEG or WebP is well under this; a
// PNG of a full 8K screen too.
inline constexpr size_t MAX_IMPORT_BYTES = size_t(100) << 20;

// The picture in `bytes` (PNG, JPEG, WebP, or a GIF's first frame) as an 8-bit sRGB PNG. The
// format is told by its signature; the size is read from the header before any pixel
// (file::MAX_PICTURE_PIXELS); the whole picture is decoded, so a truncated or damaged file fails
// here rather than showing grey rows later.
Result<std::string> picture_as_png(const std::string& bytes);

// Writes `bytes` (as picture_as_png) as a new screenshot and answers its path; nothing is written
// when the picture is refused.
Result<std::filesystem::path> import_picture_bytes(const std::string& bytes);

// Reads `file` (a regular file of at most MAX_IMPORT_BYTES) and imports it as above.
Result<std::filesystem::path> import_picture_file(const std::filesystem::path& file);

}  // namespace nw::screenshot
