#pragma once
// The pixel record that capture, windows and files pass between them.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace nw::platform {

// 8-bit RGBA, rows top to bottom, each row exactly width * 4 bytes.
struct RgbaImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;
};

// The rectangle at (left, top), width by height, of `source`, which must hold it whole. The rows
// are appended to reserved memory, not written over zeros, and its pages are not populated ahead:
// asking for huge pages there cost a 1920x1080 cut 12-15 ms on a busy machine, the copy 5.
inline RgbaImage cut_rgba(const RgbaImage& source, uint32_t left, uint32_t top, uint32_t width, uint32_t height) {
  const size_t row_bytes = size_t(width) * 4;
  RgbaImage image{width, height, {}};
  image.pixels.reserve(row_bytes * height);
  for (uint32_t y = 0; y < height; ++y) {
    const auto from = source.pixels.begin() + std::ptrdiff_t(((size_t(top) + y) * source.width + left) * 4);
    image.pixels.insert(image.pixels.end(), from, from + std::ptrdiff_t(row_bytes));
  }
  return image;
}

}  // namespace nw::platform
