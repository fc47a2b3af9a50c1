#include "screenshot/settled_grab.h"

#include <gtest/gtest.h>

#include <vector>

namespace nw::screenshot {
namespace {

using std::chrono::milliseconds;

// A 1x1 picture whose first byte names the frame the compositor shows.
platform::RgbaImage frame(uint8_t id) { return {1, 1, {id, 0, 0, 255}}; }

// A screen that shows frame `shown(n)` at the n-th grab (from 0), failing at grab `fail_at`.
struct ScriptedScreen {
  std::function<uint8_t(int)> shown;
  int fail_at = -1;
  int grabs = 0;

  RectGrab grabber() {
    return [this](const platform::CaptureRect&) -> Result<platform::RgbaImage> {
      const int n = grabs++;
      if (n == fail_at) return fail("the display went away");
      return frame(shown(n));
    };
  }
};

struct Case {
  const char* name;
  std::function<uint8_t(int)> shown;
  bool change_expected;
  uint8_t expected;
};

TEST(SettledGrab, TakesTheRegionOnceItStopsChanging) {
  const Case cases[] = {
      // A fade: a new frame at each grab for a while, then the screen under the overlay.
      {"fading selection", [](int n) { return uint8_t(n < 12 ? n : 200); }, false, 200},
      // A screen already still is taken after one quiet spell.
      {"already still", [](int) { return uint8_t(7); }, false, 7},
      // With a change expected, the still screen before it does not count; a late change does.
      {"late change ignored", [](int n) { return uint8_t(n < 60 ? 1 : 2); }, false, 1},
      {"late change awaited", [](int n) { return uint8_t(n < 60 ? 1 : 2); }, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedScreen screen{c.shown};
    const SettleTimes times{.quiet = milliseconds{20},
                            .limit = milliseconds{5000},
                            .interval = milliseconds{1},
                            .change_expected = c.change_expected};
    auto taken = grab_when_settled(screen.grabber(), {0, 0, 1, 1}, times);
    ASSERT_TRUE(taken) << taken.error().message;
    EXPECT_EQ(taken->pixels[0], c.expected);
  }
}

TEST(SettledGrab, AScreenThatNeverSettlesGivesTheLatestFrameAtTheLimit) {
  ScriptedScreen screen{[](int n) { return uint8_t(n % 256); }};
  const SettleTimes times{.quiet = milliseconds{20}, .limit = milliseconds{60}, .interval = milliseconds{1}};
  auto taken = grab_when_settled(screen.grabber(), {0, 0, 1, 1}, times);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->pixels[0], uint8_t((screen.grabs - 1) % 256));
  EXPECT_GT(screen.grabs, 2);
}

TEST(SettledGrab, AFailedGrabEndsTheWaitWithItsError) {
  for (int fail_at : {0, 3}) {
    ScriptedScreen screen{[](int n) { return uint8_t(n); }, fail_at};
    auto taken = grab_when_settled(screen.grabber(), {0, 0, 1, 1}, SettleTimes{.interval = milliseconds{1}});
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error().message, "the display went away");
    EXPECT_EQ(screen.grabs, fail_at + 1);
  }
}

}  // namespace
}  // namespace nw::screenshot
