// gtest first: the X11 headers define macros (None, Bool) that clash with it.
#include <gtest/gtest.h>
// then the X11 side
#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/testing/x11_test_server.h"
#include "platform/x11/x11_grab.h"
#include "platform/x11/x11_uncover.h"

namespace nw::platform::x11 {
namespace {

using namespace std::chrono_literals;

class X11Uncover : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_FALSE(testing::start_xvfb("1280x800x24").empty()); }
};

// A client of its own whose window lies under ours; after an Expose it waits `delay` before it
// draws, as a busy program does.
struct SlowClient {
  Display* dpy = XOpenDisplay(nullptr);
  Window window = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 100, 100, 500, 400, 0, 0, 0x336699);
  std::atomic<bool> drew{false};
  std::thread thread;

  explicit SlowClient(std::chrono::milliseconds delay, bool repaints = true) {
    XSelectInput(dpy, window, ExposureMask);
    XMapWindow(dpy, window);
    XSync(dpy, False);
    XEvent first;
    XWindowEvent(dpy, window, ExposureMask, &first);  // mapped and shown once
    thread = std::thread([this, delay, repaints] {
      XEvent event;
      do XWindowEvent(dpy, window, ExposureMask, &event);
      while (event.xexpose.count != 0);
      if (!repaints) return;
      std::this_thread::sleep_for(delay);
      drew = true;
      XFillRectangle(dpy, window, DefaultGC(dpy, DefaultScreen(dpy)), 0, 0, 500, 400);
      XSync(dpy, False);
    });
  }
  ~SlowClient() {
    thread.join();
    XCloseDisplay(dpy);
  }
};

struct OurWindow {
  Display* dpy = XOpenDisplay(nullptr);
  Window window = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 50, 50, 800, 600, 0, 0, 0xffffff);
  OurWindow() {
    XMapRaised(dpy, window);
    XSync(dpy, False);
  }
  void hide() {
    XUnmapWindow(dpy, window);
    XSync(dpy, False);
  }
  ~OurWindow() { XCloseDisplay(dpy); }
};

TEST_F(X11Uncover, WaitsUntilAnExposedWindowHasRepainted) {
  SlowClient under(150ms);
  OurWindow ours;
  auto watch = watch_uncovering(ours.window);
  ours.hide();
  wait_until_uncovered(watch, 20ms, 10s);
  EXPECT_TRUE(under.drew);
}

TEST_F(X11Uncover, ReturnsAtOnceWhenNothingWasUnderIt) {
  OurWindow ours;
  auto watch = watch_uncovering(ours.window);
  ours.hide();
  const auto start = std::chrono::steady_clock::now();
  wait_until_uncovered(watch, 20ms, 20s);
  // The root's background is the server's own: nothing to wait for, so not the bound.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST_F(X11Uncover, AWindowThatNeverRepaintsEndsTheWaitAtTheBound) {
  SlowClient hung(0ms, false);
  OurWindow ours;
  auto watch = watch_uncovering(ours.window);
  ours.hide();
  const auto start = std::chrono::steady_clock::now();
  wait_until_uncovered(watch, 20ms, 300ms);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
}

TEST_F(X11Uncover, AWindowNotOnScreenGivesAnEmptyWatch) {
  OurWindow ours;
  ours.hide();
  auto watch = watch_uncovering(ours.window);
  EXPECT_FALSE(watch.display);
  wait_until_uncovered(watch, 20ms, 20s);  // returns at once
}

// A compositing manager's late repaint of what a hidden window covered, seen on screen: nothing for
// `late`, then a fade in `steps` frames `frame` apart, ending in `last`. Drawn on the window itself
// (this server composites nothing), which the watch only knows by its pixels.
struct LateRepaint {
  Display* dpy = XOpenDisplay(nullptr);
  std::thread thread;
  LateRepaint(Window window, std::chrono::milliseconds late, int steps, std::chrono::milliseconds frame,
              unsigned long last) {
    thread = std::thread([this, window, late, steps, frame, last] {
      std::this_thread::sleep_for(late);
      GC gc = XCreateGC(dpy, window, 0, nullptr);
      for (int step = 1; step <= steps; ++step) {
        XSetForeground(dpy, gc, step == steps ? last : 0x101010UL * static_cast<unsigned long>(16 - step));
        XFillRectangle(dpy, window, gc, 0, 0, 800, 600);
        XSync(dpy, False);
        if (step < steps) std::this_thread::sleep_for(frame);
      }
      XFreeGC(dpy, gc);
    });
  }
  ~LateRepaint() {
    thread.join();
    XCloseDisplay(dpy);
  }
};

bool shows_only(const RgbaImage& image, uint8_t r, uint8_t g, uint8_t b) {
  for (size_t i = 0; i + 3 < image.pixels.size(); i += 4) {
    if (image.pixels[i] != r || image.pixels[i + 1] != g || image.pixels[i + 2] != b) return false;
  }
  return !image.pixels.empty();
}

TEST_F(X11Uncover, OnACompositedScreenWaitsForTheLastFrameOfALateRepaint) {
  OurWindow ours;
  auto watch = watch_recomposing(ours.window);
  ASSERT_TRUE(watch.has_value());
  EXPECT_EQ(watch->frame.width, 800u);
  EXPECT_TRUE(shows_only(watch->before, 0xff, 0xff, 0xff));
  {
    LateRepaint compositor(ours.window, 150ms, 4, 40ms, 0x336699);
    wait_until_recomposed(*watch, 250ms, 10s);
    auto shown = grab_root_area(watch->frame);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shows_only(*shown, 0x33, 0x66, 0x99)) << "returned before the repaint's last frame";
  }
}

TEST_F(X11Uncover, OnACompositedScreenAnAreaThatNeverChangesEndsTheWaitAtTheBound) {
  OurWindow ours;
  auto watch = watch_recomposing(ours.window);
  ASSERT_TRUE(watch.has_value());
  const auto start = std::chrono::steady_clock::now();
  wait_until_recomposed(*watch, 20ms, 300ms);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
}

TEST_F(X11Uncover, OnACompositedScreenAWindowNotOnScreenGivesNoWatch) {
  OurWindow ours;
  ours.hide();
  EXPECT_FALSE(watch_recomposing(ours.window).has_value());
}

}  // namespace
}  // namespace nw::platform::x11
