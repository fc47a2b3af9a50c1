#include "utils/file/png_scale.h"

#include <glib.h>

#include <cmath>
#include <string>

namespace nw::file {

double png_scale(VipsImage* image) {
  // The chunk need not be the first text chunk of a file another program re-saved.
  for (int index = 0; index < 16; ++index) {
    const std::string name = "png-comment-" + std::to_string(index) + "-" + kScaleKeyword;
    const char* value = nullptr;
    if (vips_image_get_typeof(image, name.c_str()) == 0) continue;
    if (vips_image_get_string(image, name.c_str(), &value) != 0 || value == nullptr) return 1;
    char* end = nullptr;
    const double scale = g_ascii_strtod(value, &end);  // the C locale's point, as the writer uses
    const bool whole_text = end != value && *end == '\0';
    return whole_text && std::isfinite(scale) && scale >= 1 && scale <= 8 ? scale : 1;
  }
  return 1;
}

}  // namespace nw::file
