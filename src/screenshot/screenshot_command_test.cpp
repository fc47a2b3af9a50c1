// The `screenshot` command over the fake desktop and windows: no display.
#include "screenshot/screenshot_command.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <vips/vips.h>

#include <filesystem>

#include "overlay/overlay.h"
#include "platform/main_thread.h"
#include "platform/testing/fake_desktop.h"
#include "screenshot/capture_screen.h"
#include "settings/capture_settings.h"
#include "utils/file/png_scale.h"
#include "utils/file/vips_support.h"

namespace nw::screenshot {
namespace {

namespace fs = std::filesystem;
namespace pt = platform::testing;
using Log = std::vector<std::string>;

class ScreenshotCommand : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(file::start_vips()); }
  void SetUp() override {
    platform::bind_main_thread();
    char pattern[] = "/tmp/screenshot-command-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home_ = pattern;
    setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
    pt::reset_fake_screen();
    desktop_ = &pt::use_fake_desktop();
    desktop_->source.monitor = {0, 0, 640, 400, 2};
    desktop_->source.monitors = {{0, 0, 640, 400, 2}};
    desktop_->screen = pt::numbered_screen(1280, 800);
    ASSERT_TRUE(pt::show_main_window().ok());
  }
  void TearDown() override { fs::remove_all(home_); }

  std::vector<fs::path> pictures() const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(home_ / "data")) {
      if (entry.path().extension() == ".png") found.push_back(entry.path());
    }
    return found;
  }

  fs::path home_;
  platform::AppHandle app_ = pt::fake_app();
  pt::FakeDesktop* desktop_ = nullptr;
};

// Counts the pixels of `file` that differ from `expected` cut at (left, top); -1 when the sizes differ.
long wrong_pixels(const fs::path& file, const platform::RgbaImage& expected, uint32_t left, uint32_t top,
                  uint32_t width, uint32_t height) {
  g_autoptr(VipsImage) image = vips_image_new_from_file(file.c_str(), "access", VIPS_ACCESS_RANDOM, nullptr);
  if (!image || vips_image_get_width(image) != int(width) || vips_image_get_height(image) != int(height)) return -1;
  size_t size = 0;
  g_autofree auto* pixels = static_cast<uint8_t*>(vips_image_write_to_memory(image, &size));
  if (size != size_t(width) * height * 4) return -1;
  const platform::RgbaImage want = platform::cut_rgba(expected, left, top, width, height);
  long wrong = 0;
  for (size_t i = 0; i < size; i += 4) wrong += std::memcmp(pixels + i, want.pixels.data() + i, 4) != 0;
  return wrong;
}

double recorded_scale(const fs::path& file) {
  g_autoptr(VipsImage) image = vips_image_new_from_file(file.c_str(), nullptr);
  return image ? file::png_scale(image) : 0;
}

std::string recorded_scale_text(const fs::path& file) {
  g_autoptr(VipsImage) image = vips_image_new_from_file(file.c_str(), nullptr);
  const char* value = nullptr;
  const std::string name = std::string("png-comment-0-") + file::kScaleKeyword;
  if (!image || vips_image_get_string(image, name.c_str(), &value) != 0 || !value) return "";
  return value;
}

// Over a still the capture is what the user saw when the overlay opened, not what the screen
// shows by the release; the pages hear of the file before the overlay goes.
TEST_F(ScreenshotCommand, CutsTheRegionFromTheStillTheOverlayOpenedOver) {
  const platform::RgbaImage opened_over = desktop_->screen;
  ASSERT_TRUE(overlay::toggle_overlay_window(app_).ok());
  desktop_->screen = pt::numbered_screen(1200, 800);  // the screen changes under the overlay
  pt::fake_screen().log.clear();

  auto answered = screenshot(app_, {{300, 200}, {100, 50}});  // corners in either order, in points
  ASSERT_TRUE(answered.ok()) << answered.error().message;
  const auto files = pictures();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(wrong_pixels(files[0], opened_over, 200, 100, 400, 300), 0) << "device pixels of the still";
  EXPECT_EQ(recorded_scale(files[0]), 2);
  EXPECT_EQ(pt::logged({"cut from still", "read live", "emit on_screenshot", "hide overlay", "show main"}),
            (Log{"cut from still", "emit on_screenshot", "show main", "hide overlay"}));
  EXPECT_EQ(pt::fake_screen().events.back().payload, files[0].string());
  EXPECT_FALSE(overlay::overlay_is_shown(app_));
  const auto kept = settings::last_capture_region();
  ASSERT_TRUE(kept.has_value()) << "kept for capturing the region again";
  EXPECT_EQ((std::array{kept->left, kept->top, int32_t(kept->width), int32_t(kept->height)}),
            (std::array{100, 50, 200, 150}));
}

// A request that comes after the overlay closed (a second release, a late timer) does nothing.
TEST_F(ScreenshotCommand, WithoutTheOverlayNothingIsCapturedOrAnnounced) {
  auto answered = screenshot(app_, {{10, 10}, {50, 50}});
  ASSERT_TRUE(answered.ok());
  EXPECT_TRUE(answered->is_null());
  EXPECT_TRUE(pt::logged({"cut from still", "read live", "emit"}).empty());
}

// A failed capture keeps the overlay up, so the user can select again or press Escape; an empty
// selection writes nothing and closes it.
TEST_F(ScreenshotCommand, AFailedCaptureKeepsTheOverlayAndAnEmptyOneClosesIt) {
  ASSERT_TRUE(overlay::toggle_overlay_window(app_).ok());
  EXPECT_FALSE(screenshot(app_, {{700, 500}, {900, 600}}).ok()) << "wholly outside the display";
  EXPECT_TRUE(overlay::overlay_is_shown(app_));
  EXPECT_TRUE(screenshot(app_, {{40, 40}, {40, 90}}).ok());
  EXPECT_FALSE(overlay::overlay_is_shown(app_));
  EXPECT_TRUE(pictures().empty());
  EXPECT_TRUE(pt::logged({"emit on_screenshot"}).empty());
}

// A desktop scaled by a fraction holds 1.5 pixels per point in its still: the page's readout and
// the file count those, not the monitor's whole scale (2) that windows are drawn at.
TEST_F(ScreenshotCommand, AtAFractionalScaleTheReadoutAndTheFileCountTheStillsPixels) {
  desktop_->source.pixel_scale = 1.5;
  desktop_->source.monitor = {0, 0, 640, 400, 2};
  desktop_->source.monitors = {{0, 0, 640, 400, 2}};
  desktop_->screen = pt::numbered_screen(960, 600);
  ASSERT_TRUE(overlay::toggle_overlay_window(app_).ok());
  EXPECT_EQ(pt::fake_screen().events.back().payload["monitors"][0]["scale"], 1.5);
  ASSERT_TRUE(screenshot(app_, {{100, 50}, {300, 200}}).ok());
  const auto files = pictures();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(recorded_scale_text(files[0]), "1.5");
}

TEST(ScaleText, WholeScalesHaveNoDecimalsAndFractionsKeepThem) {
  const std::pair<double, const char*> cases[] = {
      {1, "1"}, {2, "2"}, {1.5, "1.5"}, {1.25, "1.25"}, {1.0 / 3 * 5, "1.67"}};
  for (const auto& [scale, text] : cases) EXPECT_EQ(scale_text(scale), text) << scale;
}

// Two monitors side by side in an area whose corner is not at the origin (a monitor left of it).
TEST(MonitorUnder, ThePointersMonitorElseTheFirst) {
  platform::CaptureSource source;
  source.monitor = {-100, 0, 2660, 800, 1};
  source.monitors = {{0, 0, 1280, 800, 1}, {1280, 0, 1380, 800, 1}};
  struct Case {
    std::optional<platform::Point> pointer;
    int32_t left;
  };
  const Case cases[] = {
      {platform::Point{1500, 10}, 1280},   // 1600 into the area: the second monitor
      {platform::Point{1180, 799}, 1280},  // the second's first column
      {platform::Point{1179, 799}, 0},
      {platform::Point{-100, 0}, 0},
      {platform::Point{5000, 5000}, 0},  // off every monitor
      {std::nullopt, 0},                 // the display does not tell
  };
  for (const auto& c : cases)
    EXPECT_EQ(monitor_under(source, c.pointer).left, c.left) << (c.pointer ? c.pointer->x : -1);
  EXPECT_EQ(monitor_under(source, platform::Point{1500, 10}).width, 1380u);
}

}  // namespace
}  // namespace nw::screenshot
