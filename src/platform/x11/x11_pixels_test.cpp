#include "platform/x11/x11_pixels.h"

#include <gtest/gtest.h>

#include <vector>

namespace nw::platform {
namespace {

struct Case {
  const char* name;
  ZPixmapLayout layout;
  std::vector<uint8_t> data;
  std::vector<uint8_t> rgba;  // expected; empty when the layout is refused
};

// Two pixels per row, two rows: red, green / blue, white-ish; rows carry padding to check the stride.
const Case kCases[] = {
    {"32-bit BGRX little-endian with padding",
     {2, 2, 12, 32, false, 0xff0000, 0xff00, 0xff},
     {0, 0, 255, 9, 0, 255, 0, 9, 7, 7, 7, 7, 255, 0, 0, 9, 10, 20, 30, 9, 7, 7, 7, 7},
     {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 30, 20, 10, 255}},
    {"32-bit XRGB big-endian",
     {2, 2, 8, 32, true, 0xff0000, 0xff00, 0xff},
     {9, 255, 0, 0, 9, 0, 255, 0, 9, 0, 0, 255, 9, 30, 20, 10},
     {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 30, 20, 10, 255}},
    {"32-bit RGBX masks swapped (red in the low byte)",
     {2, 1, 8, 32, false, 0xff, 0xff00, 0xff0000},
     {255, 0, 0, 0, 1, 2, 3, 0},
     {255, 0, 0, 255, 1, 2, 3, 255}},
    {"24-bit packed little-endian, odd stride",
     {2, 1, 7, 24, false, 0xff0000, 0xff00, 0xff},
     {0, 0, 255, 10, 20, 30, 99},
     {255, 0, 0, 255, 30, 20, 10, 255}},
    {"16-bit RGB565 little-endian",
     {2, 1, 4, 16, false, 0xf800, 0x07e0, 0x001f},
     {0x00, 0xf8, 0x1f, 0x00},  // 0xf800 = red, 0x001f = blue
     {255, 0, 0, 255, 0, 0, 255, 255}},
    {"8-bit pseudo-colour is refused", {2, 1, 2, 8, false, 0, 0, 0}, {1, 2}, {}},
    {"32-bit without masks is refused", {1, 1, 4, 32, false, 0, 0, 0}, {1, 2, 3, 4}, {}},
    {"stride shorter than a row is refused", {4, 1, 8, 32, false, 0xff0000, 0xff00, 0xff}, std::vector<uint8_t>(8), {}},
};

TEST(X11Pixels, ConvertsZPixmapLayoutsToRgba) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto image = rgba_from_zpixmap(c.data.data(), c.layout);
    if (c.rgba.empty()) {
      ASSERT_FALSE(image.ok());
      EXPECT_FALSE(image.error().message.empty());
      continue;
    }
    ASSERT_TRUE(image.ok()) << image.error().message;
    EXPECT_EQ(image->width, c.layout.width);
    EXPECT_EQ(image->height, c.layout.height);
    EXPECT_EQ(image->pixels, c.rgba);
  }
}

}  // namespace
}  // namespace nw::platform
