#pragma once
// The Wayland back end of capture.h: stills of the screen from the desktop's Screenshot portal.
#include <filesystem>
#include <memory>
#include <string_view>

#include "platform/capture.h"

namespace nw::platform::portal {

Result<CaptureSource> capture_source();
Result<RgbaImage> capture_rect(const CaptureSource& source, const CaptureRect& rect);
Result<RgbaImage> capture_main_display_rect(const CaptureRect& rect);
Result<RgbaImage> capture_main_display();
void capture_set_still_image(std::shared_ptr<const RgbaImage> image);

// Whether `file` is a temporary file the portal wrote for us (in a temporary or runtime
// folder), which is ours to delete once read; files elsewhere are the user's.
bool is_portal_temporary(const std::filesystem::path& file, std::string_view tmp_dir, std::string_view runtime_dir);

}  // namespace nw::platform::portal
