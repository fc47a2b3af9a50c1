#include "platform/x11/x11_region.h"

#include <gtest/gtest.h>

#include <optional>

namespace nw::platform {
namespace {

struct Case {
  const char* name;
  CaptureRect rect;
  int32_t scale;
  std::optional<PixelRect> expected;  // nullopt: wholly outside
};

// A 1280 x 800 point monitor.
const Case kCases[] = {
    {"inside", {10, 20, 100, 50}, 1, PixelRect{10, 20, 100, 50}},
    {"past the right and bottom edges", {1200, 700, 200, 300}, 1, PixelRect{1200, 700, 80, 100}},
    {"starting left of and above the display", {-10, -20, 30, 40}, 1, PixelRect{0, 0, 20, 20}},
    {"covering more than the display", {-100, -100, 5000, 5000}, 1, PixelRect{0, 0, 1280, 800}},
    {"right of the display", {1280, 10, 10, 10}, 1, std::nullopt},
    {"below the display", {10, 900, 10, 10}, 1, std::nullopt},
    {"ending at the left edge", {-10, 10, 10, 10}, 1, std::nullopt},
    {"far outside without overflow", {INT32_MAX, INT32_MAX, UINT32_MAX, UINT32_MAX}, 1, std::nullopt},
    {"scale 2 doubles device pixels", {200, 100, 200, 150}, 2, PixelRect{400, 200, 400, 300}},
    {"scale 2 clips in points first", {1200, 0, 200, 10}, 2, PixelRect{2400, 0, 160, 20}},
};

TEST(X11Region, ClipsToTheMonitorAndScales) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto area = monitor_pixel_rect(c.rect, MonitorGeometry{0, 0, 1280, 800, c.scale});
    if (!c.expected) {
      ASSERT_FALSE(area.ok());
      EXPECT_EQ(area.error().message, "the selected area lies outside the main display");
      continue;
    }
    ASSERT_TRUE(area.ok()) << area.error().message;
    EXPECT_EQ(area->x, c.expected->x);
    EXPECT_EQ(area->y, c.expected->y);
    EXPECT_EQ(area->width, c.expected->width);
    EXPECT_EQ(area->height, c.expected->height);
  }
}

}  // namespace
}  // namespace nw::platform
