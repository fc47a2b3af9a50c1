#pragma once
// What the score knows of a screenshot: its picture at the page's (CSS) scale, and its layout:
// the words OCR reads in it and its areas of one colour. The layout takes seconds to make, so it
// is made once, on the worker that first asks, and kept in the results folder beside the
// screenshot's result (<name>.reading.json); a screenshot whose bytes changed is read again.
#include <string>
#include <vector>

#include "core/result.h"
#include "fidelity/page_layout.h"
#include "platform/image.h"

namespace nw::fidelity {

// A screenshot's size as its header gives it.
struct ScreenshotSize {
  int css_width = 0;  // its pixels over the scale recorded at capture (1 when none is), rounded up
  int css_height = 0;
  double scale = 1;   // device pixels per CSS pixel, e.g. 1.5
  double zoom = 1.0;  // what the renderer draws that viewport at (platform::render_zoom_for)
};

// The size, refused (from the header alone) past the picture bound.
Result<ScreenshotSize> screenshot_size(const std::string& path);

struct Screenshot : ScreenshotSize {
  platform::RgbaImage full;     // as stored
  platform::RgbaImage picture;  // at the render's pixels: the scale and the zoom undone
};

Result<Screenshot> load_screenshot(const std::string& path);

// The layout of `shot` (read from `path`): the kept reading when it is of the same bytes, else
// made now and kept. A reading that cannot be kept is still answered.
Result<PageLayout> screenshot_layout(const std::string& path, const Screenshot& shot);

// The text lines OCR read in the screenshot at `path` (reading it now when not yet kept).
Result<std::vector<std::string>> screenshot_text_lines(const std::string& path);

}  // namespace nw::fidelity
