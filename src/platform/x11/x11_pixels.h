#pragma once
// Conversion of X11 ZPixmap image data of a TrueColor visual to 8-bit RGBA.
#include <cstdint>

#include "core/result.h"
#include "platform/capture.h"

namespace nw::platform {

// The fields of an XImage that describe how its pixels are stored.
struct ZPixmapLayout {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bytes_per_line = 0;
  uint32_t bits_per_pixel = 0;
  bool msb_first = false;  // byte_order == MSBFirst
  unsigned long red_mask = 0;
  unsigned long green_mask = 0;
  unsigned long blue_mask = 0;
};

// Reads `data` (height * bytes_per_line bytes) into RGBA with alpha 255, rows cut to width.
// Handles 16, 24 and 32 bits per pixel with any channel masks; other layouts are an error.
Result<RgbaImage> rgba_from_zpixmap(const uint8_t* data, const ZPixmapLayout& layout);

}  // namespace nw::platform
