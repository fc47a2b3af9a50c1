#pragma once
// The pixel record that capture, windows and files pass between them.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/memory_pages.h"

namespace nw::platform {

// 8-bit RGBA, rows top to bottom, each row exactly width * 4 bytes.
struct RgbaImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;
};

// The rectangle at (left, top), width by height, of `source`, which must hold it whole.
inline RgbaImage cut_rgba(const RgbaImage& source, uint32_t left, uint32_t top, uint32_t width, uint32_t height) {
  const size_t row_bytes = size_t(width) * 4;
  RgbaImage image{width, height, {}};
  image.pixels.reserve(row_bytes * height);
  populate_for_writing(image.pixels.data(), row_bytes * height);
  image.pixels.resize(row_bytes * height);
  for (uint32_t y = 0; y < height; ++y) {
    const size_t from = ((size_t(top) + y) * source.width + left) * 4;
    std::memcpy(image.pixels.data() + y * row_bytes, source.pixels.data() + from, row_bytes);
  }
  return image;
}

}  // namespace nw::platform
