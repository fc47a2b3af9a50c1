// gtest first: the X11 headers define macros (None, Bool) that clash with it.
#include <gtest/gtest.h>
// then the rest
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <vips/vips.h>

#include <filesystem>
#include <string>

#include "platform/main_thread.h"
#include "platform/testing/x11_test_server.h"
#include "screenshot/capture_screen.h"
#include "utils/file/vips_support.h"

namespace nw::screenshot {
namespace {

namespace fs = std::filesystem;

class CaptureScreen : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_FALSE(platform::testing::start_xvfb("1280x800x24").empty());
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    platform::bind_main_thread();
    ASSERT_TRUE(platform::testing::paint_root_pattern());
  }
  void SetUp() override {
    char pattern[] = "/tmp/capture-screen-test-XXXXXX";
    ASSERT_NE(g_mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::vector<std::string> folder() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
    return names;
  }

  fs::path dir_;
};

// Reads a PNG back and checks its format and every pixel against the painted pattern from (x0, y0).
void expect_png_of_pattern(const fs::path& file, int x0, int y0, int width, int height) {
  VipsImage* image = vips_image_new_from_file(file.c_str(), "access", VIPS_ACCESS_RANDOM, nullptr);
  ASSERT_NE(image, nullptr) << vips_error_buffer();
  EXPECT_EQ(vips_image_get_width(image), width);
  EXPECT_EQ(vips_image_get_height(image), height);
  EXPECT_EQ(vips_image_get_bands(image), 4);
  EXPECT_EQ(vips_image_get_format(image), VIPS_FORMAT_UCHAR);
  size_t size = 0;
  g_autofree auto* pixels = static_cast<uint8_t*>(vips_image_write_to_memory(image, &size));
  ASSERT_EQ(size, size_t(width) * height * 4);
  int wrong = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = pixels + (size_t(y) * width + x) * 4;
      const uint32_t want = platform::testing::pattern_color(x0 + x, y0 + y);
      if ((uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]) != want || p[3] != 255) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(CaptureScreen, WritesThePngOfTheRectangleWhicheverCornerComesFirst) {
  const fs::path forward = dir_ / "forward.png";
  const fs::path reversed = dir_ / "reversed.png";
  auto written = capture_screen({{90, 90}, {690, 320}}, forward);
  ASSERT_TRUE(written.ok()) << written.error().message;
  EXPECT_TRUE(*written);
  ASSERT_TRUE(capture_screen({{690, 320}, {90, 90}}, reversed).ok());
  expect_png_of_pattern(forward, 90, 90, 600, 230);
  expect_png_of_pattern(reversed, 90, 90, 600, 230);
  EXPECT_EQ(folder().size(), 2u) << "no temporary file is left behind";
}

TEST_F(CaptureScreen, ClipsAtTheDisplayEdgeAndReplacesAnExistingFile) {
  const fs::path file = dir_ / "edge.png";
  ASSERT_TRUE(capture_screen({{0, 0}, {10, 10}}, file).ok());
  ASSERT_TRUE(capture_screen({{1400, 900}, {1200, 750}}, file).ok());
  expect_png_of_pattern(file, 1200, 750, 80, 50);
}

TEST_F(CaptureScreen, WritesNothingForAnEmptyRectangleOrAnAreaOffTheDisplay) {
  for (const SelectionCoords coords :
       {SelectionCoords{{5, 5}, {5, 5}}, SelectionCoords{{10, 10}, {10, 400}}, SelectionCoords{{10, 10}, {300, 10}}}) {
    auto written = capture_screen(coords, dir_ / "empty.png");
    ASSERT_TRUE(written.ok());
    EXPECT_FALSE(*written);
  }
  auto outside = capture_screen({{1300, 0}, {1400, 100}}, dir_ / "outside.png");
  ASSERT_FALSE(outside.ok());
  EXPECT_EQ(outside.error().message, "the selected area lies outside the main display");
  EXPECT_TRUE(folder().empty());
}

TEST_F(CaptureScreen, AFailedWriteLeavesNoFile) {
  auto missing_folder = capture_screen({{0, 0}, {10, 10}}, dir_ / "no-such-folder" / "shot.png");
  ASSERT_FALSE(missing_folder.ok());
  EXPECT_NE(missing_folder.error().message.find("cannot create the screenshot file"), std::string::npos)
      << missing_folder.error().message;

  fs::create_directory(dir_ / "taken.png");  // a folder where the file should go: the rename fails
  auto blocked = capture_screen({{0, 0}, {10, 10}}, dir_ / "taken.png");
  ASSERT_FALSE(blocked.ok());
  EXPECT_NE(blocked.error().message.find("cannot save the screenshot as"), std::string::npos)
      << blocked.error().message;
  EXPECT_EQ(folder(), std::vector<std::string>{"taken.png"});
}

TEST_F(CaptureScreen, SavesTheStillImageWhileOneIsSet) {
  auto still = std::make_shared<platform::RgbaImage>(
      platform::RgbaImage{1280, 800, std::vector<uint8_t>(size_t(1280) * 800 * 4, 0x80)});
  platform::capture_set_still_image(still);
  const fs::path file = dir_ / "still.png";
  auto written = capture_screen({{100, 100}, {110, 105}}, file);
  platform::capture_set_still_image(nullptr);
  ASSERT_TRUE(written.ok()) << written.error().message;
  g_autoptr(VipsImage) image = vips_image_new_from_file(file.c_str(), nullptr);
  ASSERT_NE(image, nullptr);
  double mean = 0;
  ASSERT_EQ(vips_avg(image, &mean, nullptr), 0);
  EXPECT_EQ(mean, 128.0) << "the pixels come from the still image, not the red box on screen";
}

}  // namespace
}  // namespace nw::screenshot
