#pragma once
// A part of a screenshot as a picture of its own: what fills a picture region a model marked in
// its code (markup/picture_regions.h).
#include <string>

#include "core/result.h"
#include "utils/file/file.h"

namespace nw::file {

// The size of the picture open as `fd`, from its header alone. Blocking.
Result<ImageSize> picture_header_size(int fd);

// The PNG of the box x, y, width x height (the picture's pixels) of the picture open as `fd`,
// the box first brought within the picture; fails when nothing of it is inside, or the picture
// is past MAX_PICTURE_PIXELS. Blocking: a worker's job.
Result<std::string> picture_crop_png(int fd, int x, int y, int width, int height);

}  // namespace nw::file
