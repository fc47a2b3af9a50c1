// gtest first: the X11 headers define macros (None, Bool) that clash with it.
#include <gtest/gtest.h>
// then the X11 side
#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/testing/x11_test_server.h"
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

}  // namespace
}  // namespace nw::platform::x11
