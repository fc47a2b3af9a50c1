#pragma once
// The display scale a screenshot was captured at, kept in the PNG as a text chunk of ours.
#include <vips/vips.h>

namespace nw::file {

// The text chunk's keyword.
inline constexpr const char* kScaleKeyword = "notewick-scale";

// Marks `image` to be saved with `scale` (saving must keep metadata for the chunk to be written).
void set_png_scale(VipsImage* image, int scale);

// The scale a loaded PNG records; 1 when it records none or nonsense.
int png_scale(VipsImage* image);

}  // namespace nw::file
