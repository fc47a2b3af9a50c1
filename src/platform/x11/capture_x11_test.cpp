// gtest first: the X11 headers define macros (None, Bool) that clash with it.
#include <gtest/gtest.h>
// then the X11 side
#include <X11/extensions/Xrandr.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/capture.h"
#include "platform/main_thread.h"
#include "platform/testing/x11_test_server.h"

namespace nw::platform {
namespace {

using testing::pattern_color;

uint32_t rgb_at(const RgbaImage& image, uint32_t x, uint32_t y) {
  const uint8_t* p = image.pixels.data() + (size_t(y) * image.width + x) * 4;
  return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

// Compares every pixel of `image` with the painted pattern, whose pixel (x0, y0) is the
// image's top-left one; `scale` device pixels cover one pattern pixel. Returns the first mismatch.
std::optional<std::string> mismatch(const RgbaImage& image, int x0, int y0, int scale = 1) {
  if (image.pixels.size() != size_t(image.width) * image.height * 4) return "pixel buffer has the wrong size";
  for (uint32_t y = 0; y < image.height; ++y) {
    for (uint32_t x = 0; x < image.width; ++x) {
      const uint32_t want = pattern_color(x0 + int(x) / scale, y0 + int(y) / scale);
      const uint8_t alpha = image.pixels[(size_t(y) * image.width + x) * 4 + 3];
      if (rgb_at(image, x, y) != want || alpha != 255) {
        return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") differs";
      }
    }
  }
  return std::nullopt;
}

class X11Capture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_FALSE(testing::start_xvfb("1280x800x24").empty());
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    bind_main_thread();
    ASSERT_TRUE(testing::paint_root_pattern());
  }
  void TearDown() override {
    capture_set_still_image(nullptr);
    capture_set_held_still(nullptr);
  }
};

TEST_F(X11Capture, CapturesExactPixelsOfTheRectangle) {
  // Spans background, the red box and the colour strip.
  const auto image = capture_main_display_rect({90, 90, 600, 230});
  ASSERT_TRUE(image.ok()) << image.error().message;
  EXPECT_EQ(image->width, 600u);
  EXPECT_EQ(image->height, 230u);
  EXPECT_EQ(mismatch(*image, 90, 90), std::nullopt);
}

TEST_F(X11Capture, ClipsToTheDisplayAndRefusesAreasOutsideIt) {
  const auto corner = capture_main_display_rect({1250, 780, 100, 100});
  ASSERT_TRUE(corner.ok()) << corner.error().message;
  EXPECT_EQ(corner->width, 30u);
  EXPECT_EQ(corner->height, 20u);
  EXPECT_EQ(mismatch(*corner, 1250, 780), std::nullopt);

  const auto before = capture_main_display_rect({-20, -10, 40, 30});
  ASSERT_TRUE(before.ok()) << before.error().message;
  EXPECT_EQ(before->width, 20u);
  EXPECT_EQ(before->height, 20u);
  EXPECT_EQ(mismatch(*before, 0, 0), std::nullopt);

  for (const CaptureRect outside :
       {CaptureRect{1300, 10, 10, 10}, CaptureRect{10, 800, 10, 10}, CaptureRect{-50, 10, 50, 10}}) {
    const auto image = capture_main_display_rect(outside);
    ASSERT_FALSE(image.ok());
    EXPECT_EQ(image.error().message, "the selected area lies outside the main display");
  }
}

TEST_F(X11Capture, CapturesTheWholeDisplay) {
  const auto image = capture_main_display();
  ASSERT_TRUE(image.ok()) << image.error().message;
  EXPECT_EQ(image->width, 1280u);
  EXPECT_EQ(image->height, 800u);
  EXPECT_EQ(mismatch(*image, 0, 0), std::nullopt);
}

TEST_F(X11Capture, CutsFromTheStillImageWhileOneIsSet) {
  // A still of the whole display whose pixels differ from the live screen everywhere.
  auto still = std::make_shared<RgbaImage>(RgbaImage{1280, 800, std::vector<uint8_t>(1280 * 800 * 4)});
  for (size_t i = 0; i < still->pixels.size(); i += 4) {
    const size_t pixel = i / 4;
    still->pixels[i] = uint8_t(pixel % 1280);      // red follows x
    still->pixels[i + 1] = uint8_t(pixel / 1280);  // green follows y
    still->pixels[i + 2] = 1;
    still->pixels[i + 3] = 255;
  }
  capture_set_still_image(still);
  const auto image = capture_main_display_rect({1270, 790, 50, 50});
  ASSERT_TRUE(image.ok()) << image.error().message;
  ASSERT_EQ(image->width, 10u);
  ASSERT_EQ(image->height, 10u);
  for (uint32_t y = 0; y < 10; ++y) {
    for (uint32_t x = 0; x < 10; ++x) {
      ASSERT_EQ(rgb_at(*image, x, y), uint32_t((1270 + x) % 256) << 16 | uint32_t((790 + y) % 256) << 8 | 1u);
    }
  }
  capture_set_still_image(nullptr);
  const auto live = capture_main_display_rect({1270, 790, 10, 10});
  ASSERT_TRUE(live.ok());
  EXPECT_EQ(mismatch(*live, 1270, 790), std::nullopt);
}

// Read ahead, a held still is cut from its copy in this process: a capture then needs nothing from
// the display server, which is busy drawing the overlay's last frames when a selection ends (here
// another client holds the server grabbed). Rectangles at the still's corners catch a cut that is
// off by a row or a column.
TEST_F(X11Capture, AHeldStillReadAheadIsCutWithoutTheServer) {
  auto held = capture_hold_still();
  ASSERT_NE(held, nullptr);
  held->read_ahead();
  // The capture worker runs one job at a time: a job after the copy finds it made.
  std::atomic<bool> copied{false};
  run_on_worker(Pool::Capture, [&copied] { copied = true; });
  while (!copied) std::this_thread::sleep_for(std::chrono::milliseconds(5));

  Display* busy = XOpenDisplay(nullptr);
  ASSERT_NE(busy, nullptr);
  XGrabServer(busy);
  XSync(busy, False);
  const std::vector<std::tuple<uint32_t, uint32_t, uint32_t, uint32_t>> rects{
      {0, 0, 40, 30}, {1000, 700, 280, 100}, {1279, 799, 1, 1}, {37, 411, 500, 3}};
  std::vector<Result<RgbaImage>> cuts;
  std::atomic<bool> done{false};
  std::thread reader([&] {
    for (const auto& [x, y, width, height] : rects) cuts.push_back(held->read(x, y, width, height));
    done = true;
  });
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (!done && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const bool without_server = done;
  XUngrabServer(busy);
  XCloseDisplay(busy);
  reader.join();
  EXPECT_TRUE(without_server) << "a read waited for the display server";
  ASSERT_EQ(cuts.size(), rects.size());
  for (size_t i = 0; i < rects.size(); ++i) {
    const auto& [x, y, width, height] = rects[i];
    ASSERT_TRUE(cuts[i].ok()) << cuts[i].error().message;
    EXPECT_EQ(cuts[i]->width, width);
    EXPECT_EQ(cuts[i]->height, height);
    EXPECT_EQ(mismatch(*cuts[i], int(x), int(y)), std::nullopt) << "rectangle " << i;
  }
}

// A still the server holds shows the screen as it was when taken, read from any thread, while the
// screen goes on changing under it; once cleared, captures read the screen again.
TEST_F(X11Capture, CutsFromAHeldStillTakenBeforeTheScreenChanged) {
  auto held = capture_hold_still();
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->width(), 1280u);
  EXPECT_EQ(held->height(), 800u);
  Display* dpy = gdk_x11_display_get_xdisplay(gdk_display_get_default());
  const Window cover = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1280, 800, 0, 0, 0x00ff00);
  XSetWindowAttributes unmanaged{};
  unmanaged.override_redirect = True;
  XChangeWindowAttributes(dpy, cover, CWOverrideRedirect, &unmanaged);
  XMapRaised(dpy, cover);
  XSync(dpy, False);
  capture_set_held_still(held);
  std::optional<Result<RgbaImage>> cut;
  std::thread worker([&] { cut.emplace(capture_main_display_rect({90, 90, 600, 230})); });
  while (!cut) g_main_context_iteration(nullptr, FALSE);
  worker.join();
  ASSERT_TRUE(cut->ok()) << cut->error().message;
  EXPECT_EQ((*cut)->width, 600u);
  EXPECT_EQ(mismatch(**cut, 90, 90), std::nullopt) << "the held still shows the screen before the window covered it";
  capture_set_held_still(nullptr);
  held.reset();
  const auto live = capture_main_display_rect({90, 90, 10, 10});
  ASSERT_TRUE(live.ok());
  EXPECT_EQ(rgb_at(*live, 0, 0), 0x00ff00u);
  XDestroyWindow(dpy, cover);
  XSync(dpy, False);
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

TEST_F(X11Capture, CapturesFromAWorkerThreadWhileTheMainLoopRuns) {
  std::optional<Result<RgbaImage>> result;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    result.emplace(capture_main_display_rect({100, 100, 200, 100}));
    done = true;
    g_main_context_wakeup(nullptr);  // the loop below may be asleep waiting for an event
  });
  while (!done) g_main_context_iteration(nullptr, TRUE);
  worker.join();
  ASSERT_TRUE(result->ok()) << result->error().message;
  EXPECT_EQ(mismatch(**result, 100, 100), std::nullopt);
}

TEST_F(X11Capture, DoublesDevicePixelsAtScaleTwo) {
  GdkDisplay* display = gdk_display_get_default();
  gdk_x11_display_set_window_scale(display, 2);
  const auto image = capture_main_display_rect({45, 45, 20, 10});  // points; the red box starts at pixel 100
  gdk_x11_display_set_window_scale(display, 1);
  ASSERT_TRUE(image.ok()) << image.error().message;
  EXPECT_EQ(image->width, 40u);
  EXPECT_EQ(image->height, 20u);
  EXPECT_EQ(mismatch(*image, 90, 90), std::nullopt);
}

// Two RandR monitors on one output, as `xrandr --setmonitor` makes them: the first takes the
// output, the second has none. GDK 3 does not list the second; the capture's layout does.
TEST_F(X11Capture, TheSourceListsEveryRandrMonitorAndCapturesAcrossThem) {
  Display* dpy = gdk_x11_display_get_xdisplay(gdk_display_get_default());
  const Window root = DefaultRootWindow(dpy);
  XRRScreenResources* resources = XRRGetScreenResources(dpy, root);
  ASSERT_TRUE(resources && resources->noutput > 0);
  const RROutput output = resources->outputs[0];
  XRRFreeScreenResources(resources);
  const auto add = [&](const char* name, int x, int width) {
    XRRMonitorInfo* monitor = XRRAllocateMonitor(dpy, x == 0 ? 1 : 0);
    if (x == 0) monitor->outputs[0] = output;
    monitor->name = XInternAtom(dpy, name, False);
    monitor->x = x;
    monitor->y = 0;
    monitor->width = width;
    monitor->height = 800;
    monitor->mwidth = 200;
    monitor->mheight = 150;
    XRRSetMonitor(dpy, root, monitor);
    XRRFreeMonitors(monitor);
  };
  add("LEFT", 0, 700);
  add("RIGHT", 700, 580);
  XSync(dpy, False);
  const auto source = capture_source();
  const auto across = capture_rect(*source, {650, 90, 100, 60});
  XRRDeleteMonitor(dpy, root, XInternAtom(dpy, "LEFT", False));
  XRRDeleteMonitor(dpy, root, XInternAtom(dpy, "RIGHT", False));
  XSync(dpy, False);

  ASSERT_TRUE(source.ok()) << source.error().message;
  EXPECT_EQ(std::tuple(source->monitor.x, source->monitor.y, source->monitor.width, source->monitor.height),
            std::tuple(0, 0, 1280, 800));
  std::vector<std::tuple<int, int, int, int>> monitors;
  for (const auto& m : source->monitors) monitors.emplace_back(m.x, m.y, m.width, m.height);
  std::sort(monitors.begin(), monitors.end());
  EXPECT_EQ(monitors, (std::vector<std::tuple<int, int, int, int>>{{0, 0, 700, 800}, {700, 0, 580, 800}}));
  ASSERT_TRUE(across.ok()) << across.error().message;
  EXPECT_EQ(mismatch(*across, 650, 90), std::nullopt);
}

}  // namespace
}  // namespace nw::platform
