// The pure rules of the Wayland back ends: which session is Wayland, where a selection lies in
// the portal's still, how a trigger is written for the portal, which returned files are the
// portal's temporaries, and the Request path predicted from handle_token.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/portal/capture_portal.h"
#include "platform/portal/portal_request.h"
#include "platform/portal/shortcut_portal.h"
#include "platform/portal/still_area.h"
#include "platform/session.h"

namespace nw::platform {
namespace {

TEST(SessionTest, AnyWaylandSignMakesAWaylandSession) {
  struct Case {
    SessionHints hints;
    Session expected;
  };
  const Case cases[] = {
      {{false, "", ""}, Session::X11},
      {{false, "", "x11"}, Session::X11},
      {{true, "", ""}, Session::Wayland},
      {{false, "wayland-0", "x11"}, Session::Wayland},  // XWayland: the X11 grab would see nothing
      {{false, "", "wayland"}, Session::Wayland},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(session_from(c.hints), c.expected)
        << c.hints.wayland_display << " '" << c.hints.wayland_socket << "' '" << c.hints.session_type << "'";
  }
}

TEST(StillAreaTest, ScalesByTheStillOverTheLogicalSizeAndClips) {
  struct Case {
    CaptureRect rect;
    portal::Size logical, still;
    portal::StillArea expected;
  };
  const Case cases[] = {
      {{10, 20, 30, 40}, {1280, 720}, {1280, 720}, {10, 20, 30, 40}},
      {{10, 20, 30, 40}, {1280, 720}, {2560, 1440}, {20, 40, 60, 80}},
      // 1.5: edges rounded to the nearest device pixel, so adjacent selections share edges.
      {{11, 11, 11, 11}, {1280, 720}, {1920, 1080}, {17, 17, 16, 16}},
      {{-10, -10, 30, 20}, {100, 100}, {100, 100}, {0, 0, 20, 10}},
      {{90, 95, 30, 20}, {100, 100}, {200, 200}, {180, 190, 20, 10}},
  };
  for (const auto& c : cases) {
    auto area = portal::still_area(c.rect, c.logical, c.still);
    ASSERT_TRUE(area) << area.error().message;
    EXPECT_EQ(area->x, c.expected.x);
    EXPECT_EQ(area->y, c.expected.y);
    EXPECT_EQ(area->width, c.expected.width);
    EXPECT_EQ(area->height, c.expected.height);
  }
  EXPECT_FALSE(portal::still_area({100, 0, 10, 10}, {100, 100}, {100, 100}));
  EXPECT_FALSE(portal::still_area({0, 0, 10, 10}, {0, 0}, {100, 100}));
}

// The overlay covers every output: their bounding box (a monitor left of or above the first
// included), each monitor relative to it in the display's order, at the largest scale.
TEST(StillAreaTest, TheCoveredAreaIsTheBoxAroundEveryMonitor) {
  const auto area = [](const std::vector<MonitorGeometry>& monitors) {
    const CaptureSource source = portal::covered_area(monitors);
    std::vector<std::array<int32_t, 5>> out{
        {source.monitor.x, source.monitor.y, source.monitor.width, source.monitor.height, source.monitor.scale}};
    for (const auto& m : source.monitors) out.push_back({m.x, m.y, m.width, m.height, m.scale});
    return out;
  };
  using Rows = std::vector<std::array<int32_t, 5>>;
  EXPECT_EQ(area({{0, 0, 1280, 720, 1}}), (Rows{{0, 0, 1280, 720, 1}, {0, 0, 1280, 720, 1}}));
  EXPECT_EQ(area({{0, 0, 1280, 720, 1}, {1280, 0, 800, 600, 2}}),
            (Rows{{0, 0, 2080, 720, 2}, {0, 0, 1280, 720, 1}, {1280, 0, 800, 600, 2}}));
  EXPECT_EQ(area({{0, 0, 1920, 1080, 1}, {-1280, 200, 1280, 1024, 1}}),
            (Rows{{-1280, 0, 3200, 1224, 1}, {1280, 0, 1920, 1080, 1}, {0, 200, 1280, 1024, 1}}));
  EXPECT_TRUE(portal::covered_area({}).monitors.empty());
}

TEST(StillAreaTest, CutsRowsOfTheAreaFromTheStill) {
  RgbaImage still{3, 2, {}};
  for (uint8_t i = 0; i < 24; ++i) still.pixels.push_back(i);
  const RgbaImage cut = cut_rgba(still, 1, 0, 2, 2);
  EXPECT_EQ(cut.width, 2u);
  EXPECT_EQ(cut.height, 2u);
  EXPECT_EQ(cut.pixels, (std::vector<uint8_t>{4, 5, 6, 7, 8, 9, 10, 11, 16, 17, 18, 19, 20, 21, 22, 23}));
}

TEST(ShortcutPortalTest, WritesTriggersAsTheShortcutsSpecificationDoes) {
  EXPECT_EQ(portal::xdg_trigger("Command+Ctrl+a"), "LOGO+CTRL+a");
  EXPECT_EQ(portal::xdg_trigger("Ctrl+Shift+Alt+F8"), "CTRL+SHIFT+ALT+F8");
  EXPECT_EQ(portal::xdg_trigger("a"), "a");
}

TEST(CapturePortalTest, DeletesOnlyThePortalsTemporaryFiles) {
  struct Case {
    const char* file;
    bool temporary;
  };
  const Case cases[] = {
      {"/tmp/out.png", true},
      {"/var/tmp/shot.png", true},
      {"/scratch/tmp/shot.png", true},  // TMPDIR
      {"/run/user/1000/shot.png", true},
      {"/run/user/1000/sub/shot.png", true},
      {"/home/ann/Pictures/Screenshot.png", false},
      {"/tmp/../home/ann/shot.png", false},
      {"/tmpfiles/shot.png", false},
      {"/run/user/1001/shot.png", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(portal::is_portal_temporary(c.file, "/scratch/tmp", "/run/user/1000"), c.temporary) << c.file;
  }
}

TEST(PortalRequestTest, PredictsTheRequestPathFromTheToken) {
  EXPECT_EQ(portal::request_path(":1.42", "notewick_7_1"), "/org/freedesktop/portal/desktop/request/1_42/notewick_7_1");
}

}  // namespace
}  // namespace nw::platform
