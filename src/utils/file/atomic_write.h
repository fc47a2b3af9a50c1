#pragma once
// Whole-file writes that never leave a half-written file behind.
#include <filesystem>
#include <string_view>

#include "core/result.h"

namespace nw::file {

// Writes `content` to a temporary file beside `path`, flushes it and renames it over `path`
// (creating the parent folders first), so readers see the old file or the new one, never a mix.
// `mode` gives the new file's permissions (owner only unless told otherwise).
Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view content, int mode = 0600);

}  // namespace nw::file
