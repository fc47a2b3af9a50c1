#include "overlay/overlay_sample.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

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

// The sample's pixels as "xy" per pixel, row by row ("--" outside the picture).
std::string places(const nlohmann::json& pixels) {
  std::ostringstream out;
  for (const auto& pixel : pixels) {
    const int value = pixel.get<int>();
    if (out.tellp() > 0) out << ' ';
    if (value < 0)
      out << "--";
    else
      out << (value >> 16) << ((value >> 8) & 0xff);
  }
  return out.str();
}

TEST(OverlaySample, CutsTheSquareAroundThePixelUnderThePointAndMarksWhatLiesOutside) {
  struct Case {
    const char* name;
    double scale;
    double x, y;
    int centre_x, centre_y;
    const char* places;
  };
  const Case cases[] = {
      {"inside", 1, 1, 1, 1, 1, "00 10 20 01 11 21 02 12 22"},
      {"top left corner", 1, 0, 0, 0, 0, "-- -- -- -- 00 10 -- 01 11"},
      {"bottom right corner", 1, 3, 2, 3, 2, "21 31 -- 22 32 -- -- -- --"},
      // Two pixels per point: the point (1, 0.5) is the pixel (2, 1); a fraction of a pixel is
      // the pixel it lies in.
      {"scale 2", 2, 1, 0.5, 2, 1, "10 20 30 11 21 31 12 22 32"},
      {"scale 1.5", 1.5, 1.9, 1.9, 2, 2, "11 21 31 12 22 32 -- -- --"},
      {"off the picture", 1, -5, 40, -5, 40, "-- -- -- -- -- -- -- -- --"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto sample = sample_around(numbered(), c.scale, c.x, c.y, 1);
    EXPECT_EQ(sample["x"], c.centre_x);
    EXPECT_EQ(sample["y"], c.centre_y);
    EXPECT_EQ(sample["size"], 3);
    EXPECT_EQ(places(sample["pixels"]), c.places);
  }
}

// The magnifier's square read alone from a still the server holds: a part of the screen whose
// top-left pixel is (left, top); the numbers are the screen's own pixels, so the part at (10, 20)
// holds the pixel (11, 21) at its (1, 1).
TEST(OverlaySample, APartOfTheScreenIsIndexedByItsPlaceOnIt) {
  const auto sample = sample_around(numbered(), 1, 11, 21, 1, 10, 20);
  EXPECT_EQ(sample["x"], 11);
  EXPECT_EQ(sample["y"], 21);
  EXPECT_EQ(places(sample["pixels"]), "00 10 20 01 11 21 02 12 22");
  // Past the part's edge is outside.
  EXPECT_EQ(places(sample_around(numbered(), 1, 10, 20, 1, 10, 20)["pixels"]), "-- -- -- -- 00 10 -- 01 11");
}

}  // namespace
}  // namespace nw::overlay
