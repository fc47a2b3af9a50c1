#include "overlay/overlay_sample.h"

#include <cmath>
#include <cstdint>

namespace nw::overlay {

nlohmann::json sample_around(const platform::RgbaImage& image, double pixels_per_point, double x, double y,
                             int radius) {
  const auto centre_x = static_cast<int64_t>(std::floor(x * pixels_per_point));
  const auto centre_y = static_cast<int64_t>(std::floor(y * pixels_per_point));
  nlohmann::json pixels = nlohmann::json::array();
  for (int64_t row = centre_y - radius; row <= centre_y + radius; ++row) {
    for (int64_t column = centre_x - radius; column <= centre_x + radius; ++column) {
      if (row < 0 || column < 0 || row >= int64_t(image.height) || column >= int64_t(image.width)) {
        pixels.push_back(-1);
        continue;
      }
      const uint8_t* p = image.pixels.data() + (size_t(row) * image.width + size_t(column)) * 4;
      pixels.push_back((int64_t(p[0]) << 16) | (int64_t(p[1]) << 8) | int64_t(p[2]));
    }
  }
  return {{"x", centre_x}, {"y", centre_y}, {"size", 2 * radius + 1}, {"pixels", std::move(pixels)}};
}

}  // namespace nw::overlay
