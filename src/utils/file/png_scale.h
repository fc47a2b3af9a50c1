#pragma once
// The display scale a screenshot was captured at, kept in the PNG as a text chunk of ours.
#include <vips/vips.h>

namespace nw::file {

// The text chunk's keyword (the capture's PNG writer, png_strips.h, writes the chunk).
inline constexpr const char* kScaleKeyword = "notewick-scale";

// The scale a loaded PNG records, fractions kept (a desktop at 1.5 records "1.5"); 1 when it records
// none or nonsense (not a number, trailing text, outside 1 to 8).
double png_scale(VipsImage* image);

}  // namespace nw::file
