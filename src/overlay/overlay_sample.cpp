/*
 * Cuts the magnifier's square out of a picture, working in whole-screen pixel numbers and
 * subtracting the picture's own corner only to look a pixel up.
 */
#include "overlay/overlay_sample.h"

#include <cmath>
#include <cstdint>

namespace nw::overlay {

int64_t device_pixel(double points, double pixels_per_point) {
  // Floor rather than a plain cast, which rounds toward zero: -0.5 must give pixel -1, outside the
  // screen, not pixel 0.
  return static_cast<int64_t>(std::floor(points * pixels_per_point));
}

nlohmann::json sample_around(const platform::RgbaImage& image, double pixels_per_point, double x, double y, int radius,
                             int64_t left, int64_t top) {
  const int64_t centre_x = device_pixel(x, pixels_per_point);
  const int64_t centre_y = device_pixel(y, pixels_per_point);
  nlohmann::json pixels = nlohmann::json::array();
  for (int64_t row = centre_y - radius; row <= centre_y + radius; ++row) {
    for (int64_t column = centre_x - radius; column <= centre_x + radius; ++column) {
      const int64_t in_row = row - top, in_column = column - left;
      // Compared while still signed, before the casts to size_t below. An empty image fails here
      // for each pixel, giving a square of -1 only.
      if (in_row < 0 || in_column < 0 || in_row >= int64_t(image.height) || in_column >= int64_t(image.width)) {
        pixels.push_back(-1);
        continue;
      }
      const uint8_t* p = image.pixels.data() + (size_t(in_row) * image.width + size_t(in_column)) * 4;
      pixels.push_back((int64_t(p[0]) << 16) | (int64_t(p[1]) << 8) | int64_t(p[2]));
    }
  }
  return {{"x", centre_x}, {"y", centre_y}, {"size", 2 * radius + 1}, {"pixels", std::move(pixels)}};
}

}  // namespace nw::overlay
