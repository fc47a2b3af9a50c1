#include "overlay/overlay_sample.h"

#include <gtest/gtest.h>

namespace nw::overlay {
namespace {

// A 4 x 3 picture whose pixel (x, y) is 0xXXYY00 (x and y in the red and green bytes).
platform::RgbaImage numbered() {
  platform::RgbaImage image{4, 3, {}};
  for (uint8_t y = 0; y < 3; ++y) {
    for (uint8_t x = 0; x < 4; ++x) image.pixels.insert(image.pixels.end(), {x, y, 0, 255});
  }
  return image;
}

constexpr int kOut = -1;
constexpr int at(int x, int y) { return (x << 16) | (y << 8); }

TEST(OverlaySample, CutsTheSquareAroundThePixelUnderThePointAndMarksWhatLiesOutside) {
  struct Case {
    const char* name;
    double scale;
    double x, y;
    int centre_x, centre_y;
    std::vector<int> pixels;
  };
  const Case cases[] = {
      {"inside", 1, 1, 1, 1, 1, {at(0, 0), at(1, 0), at(2, 0), at(0, 1), at(1, 1), at(2, 1), at(0, 2), at(1, 2), at(2, 2)}},
      {"top left corner", 1, 0, 0, 0, 0, {kOut, kOut, kOut, kOut, at(0, 0), at(1, 0), kOut, at(0, 1), at(1, 1)}},
      {"bottom right corner", 1, 3, 2, 3, 2, {at(2, 1), at(3, 1), kOut, at(2, 2), at(3, 2), kOut, kOut, kOut, kOut}},
      // Two pixels per point: the point (1, 0.5) is the pixel (2, 1); a fraction of a pixel is
      // the pixel it lies in.
      {"scale 2", 2, 1, 0.5, 2, 1, {at(1, 0), at(2, 0), at(3, 0), at(1, 1), at(2, 1), at(3, 1), at(1, 2), at(2, 2), at(3, 2)}},
      {"scale 1.5", 1.5, 1.9, 1.9, 2, 2, {at(1, 1), at(2, 1), at(3, 1), at(1, 2), at(2, 2), at(3, 2), kOut, kOut, kOut}},
      {"off the picture", 1, -5, 40, -5, 40, std::vector<int>(9, kOut)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto sample = sample_around(numbered(), c.scale, c.x, c.y, 1);
    EXPECT_EQ(sample["x"], c.centre_x);
    EXPECT_EQ(sample["y"], c.centre_y);
    EXPECT_EQ(sample["size"], 3);
    EXPECT_EQ(sample["pixels"].get<std::vector<int>>(), c.pixels);
  }
}

}  // namespace
}  // namespace nw::overlay
