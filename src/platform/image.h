#pragma once
// The pixel record that capture, windows and files pass between them.
#include <cstdint>
#include <vector>

namespace nw::platform {

// 8-bit RGBA, rows top to bottom, each row exactly width * 4 bytes.
struct RgbaImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;
};

}  // namespace nw::platform
