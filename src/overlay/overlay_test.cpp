// The overlay's flows over the fake desktop and windows: no display.
#include "overlay/overlay.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "overlay/overlay_monitors.h"
#include "overlay/overlay_window.h"
#include "platform/main_thread.h"
#include "platform/testing/fake_desktop.h"

namespace nw::overlay {
namespace {

namespace pt = platform::testing;
using Log = std::vector<std::string>;

class Overlay : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::bind_main_thread();
    char pattern[] = "/tmp/overlay-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home_ = pattern;
    setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
    pt::reset_fake_screen();
    desktop_ = &pt::use_fake_desktop();
    desktop_->source.monitor = {0, 0, 640, 400, 2};
    desktop_->source.monitors = {{0, 0, 640, 400, 2}};
    desktop_->screen = pt::numbered_screen(1280, 800);
    ASSERT_TRUE(pt::show_main_window().ok());
  }
  void TearDown() override { std::filesystem::remove_all(home_); }

  // Opens (or closes) the overlay and returns what was logged meanwhile.
  Log toggle() {
    pt::fake_screen().log.clear();
    auto toggled = toggle_overlay_window(app_);
    EXPECT_TRUE(toggled.ok()) << toggled.error().message;
    return pt::fake_screen().log;
  }
  bool visible(const char* label) { return pt::fake_screen().windows.at(label).visible; }
  const nlohmann::json& last_layout() {
    static const nlohmann::json none;
    for (auto it = pt::fake_screen().events.rbegin(); it != pt::fake_screen().events.rend(); ++it) {
      if (it->name == "overlay_layout") return it->payload;
    }
    return none;
  }

  std::filesystem::path home_;
  platform::AppHandle app_ = pt::fake_app();
  pt::FakeDesktop* desktop_ = nullptr;
};

// Without a compositing manager the still must show what the main window covered, drawn again:
// the main window goes and what it uncovered repaints before the still is taken, on the first
// show (the overlay made then) and on a later one alike.
TEST_F(Overlay, TheStillIsTakenOnceTheMainWindowIsGoneAndWhatItCoveredIsDrawn) {
  desktop_->uncovers = true;
  const Log order = {"watch uncovering", "hide main",        "uncovered",    "still",
                     "set still",        "backdrop overlay", "show overlay", "emit overlay_layout"};
  const std::vector<std::string> steps(order.begin(), order.end());
  for (const char* show : {"first", "later"}) {
    SCOPED_TRACE(show);
    toggle();
    EXPECT_EQ(pt::logged(steps), order);
    EXPECT_TRUE(visible("overlay"));
    EXPECT_FALSE(visible("main"));
    EXPECT_EQ(last_layout().value("still", false), true);
    toggle();  // closed again
  }
}

// What the overlay is drawn over, and what happens when no still can be had.
TEST_F(Overlay, ShowsOverWhatTheDesktopAllowsAndNeverOverNothingWhereAStillIsRequired) {
  struct Case {
    const char* name;
    platform::OverlayBackdrop backdrop;
    bool still_allowed;
    bool shown;          // the overlay opens
    bool with_backdrop;  // over a still
  };
  const Case cases[] = {
      {"live screen", platform::OverlayBackdrop::Live, true, true, false},
      {"still where possible", platform::OverlayBackdrop::StillIfPossible, true, true, true},
      {"still where possible, refused", platform::OverlayBackdrop::StillIfPossible, false, true, false},
      {"still required", platform::OverlayBackdrop::StillRequired, true, true, true},
      {"still required, refused", platform::OverlayBackdrop::StillRequired, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pt::reset_fake_screen();
    ASSERT_TRUE(pt::show_main_window().ok());
    desktop_->backdrop = c.backdrop;
    desktop_->still_allowed = c.still_allowed;
    ASSERT_TRUE(make_overlay_window(app_).ok());
    auto opened = toggle_overlay_window(app_);
    EXPECT_EQ(opened.ok(), c.shown);
    if (!opened) {
      EXPECT_EQ(opened.error().message, desktop_->still_refusal);
    }
    EXPECT_EQ(overlay_is_shown(app_), c.shown);
    EXPECT_EQ(visible("main"), !c.shown) << "without an overlay the user keeps the main window";
    EXPECT_EQ(pt::fake_screen().windows.at("overlay").backdrop != nullptr, c.with_backdrop);
    auto source = covered_source(app_);
    ASSERT_EQ(source.ok(), c.shown);
    if (c.shown) {
      EXPECT_EQ(source->still != nullptr, c.with_backdrop) << "the capture cuts from what the user sees";
      EXPECT_EQ(last_layout().value("still", true), c.with_backdrop);
      ASSERT_TRUE(close_overlay(app_).ok());
    }
    EXPECT_EQ(platform::capture_source()->still, nullptr) << "no still outlives the overlay";
    EXPECT_EQ(pt::fake_screen().windows.at("overlay").backdrop, nullptr);
  }
}

TEST_F(Overlay, ClosingForgetsWhatItCoveredAndGivesTheMainWindowBack) {
  toggle();
  ASSERT_TRUE(shown_overlay_layout(app_)->is_object());
  toggle();
  EXPECT_FALSE(overlay_is_shown(app_));
  EXPECT_TRUE(visible("main"));
  EXPECT_FALSE(covered_source(app_).ok());
  EXPECT_TRUE(shown_overlay_layout(app_)->is_null()) << "a page asking now gets no stale layout";
}

// Spanning: the one window is placed over the covered area in device pixels.
TEST_F(Overlay, OneWindowSpansTheAreaWhereTheDesktopAllows) {
  desktop_->source.monitor = {-100, 0, 740, 400, 2};
  desktop_->cover = platform::OverlayCover::SpanArea;
  toggle();
  const auto& spanning = pt::fake_screen().windows.at("overlay");
  EXPECT_EQ((std::array{spanning.x, spanning.y, spanning.width, spanning.height}), (std::array{-200, 0, 1480, 800}));
  EXPECT_EQ(spanning.fullscreen_on, -1);
  EXPECT_FALSE(pt::fake_screen().windows.contains("overlay-2"));
}

// Where windows cannot place themselves: a window full screen on each monitor, never placed, each
// drawn over its monitor's part of the still (device pixels) with its page told which monitor it
// shows; the first monitor's shown last, to take the focus. A monitor gone hides its window.
TEST_F(Overlay, AWindowOnEachMonitorShowsItsPartOfTheStill) {
  desktop_->cover = platform::OverlayCover::FullScreen;
  desktop_->source.monitor = {0, 0, 1040, 400, 2};
  desktop_->source.monitors = {{0, 0, 640, 400, 2}, {640, 100, 400, 300, 2}};
  desktop_->screen = pt::numbered_screen(2080, 800);
  toggle();
  auto& windows = pt::fake_screen().windows;
  EXPECT_TRUE(pt::logged({"place", "size"}).empty());
  EXPECT_EQ(pt::logged({"fullscreen", "show overlay"}),
            (Log{"fullscreen overlay", "fullscreen overlay-2", "show overlay-2", "show overlay"}));
  EXPECT_EQ(windows.at("overlay").fullscreen_on, 0);
  EXPECT_EQ(windows.at("overlay-2").fullscreen_on, 1);
  EXPECT_EQ(windows.at("overlay-2").settings.page, "index.html?window_id=overlay&monitor=1");
  EXPECT_TRUE(windows.at("overlay-2").settings.transparent);
  ASSERT_TRUE(windows.at("overlay").backdrop && windows.at("overlay-2").backdrop);
  EXPECT_EQ(windows.at("overlay").backdrop->pixels, platform::cut_rgba(desktop_->screen, 0, 0, 1280, 800).pixels);
  EXPECT_EQ(windows.at("overlay-2").backdrop->pixels, platform::cut_rgba(desktop_->screen, 1280, 200, 800, 600).pixels);
  EXPECT_EQ(last_layout()["window_per_monitor"], true);
  toggle();
  EXPECT_FALSE(visible("overlay") || visible("overlay-2"));
  EXPECT_FALSE(windows.at("overlay").backdrop || windows.at("overlay-2").backdrop);

  desktop_->source.monitor = {0, 0, 640, 400, 2};
  desktop_->source.monitors = {{0, 0, 640, 400, 2}};
  desktop_->screen = pt::numbered_screen(1280, 800);
  toggle();
  EXPECT_TRUE(visible("overlay"));
  EXPECT_FALSE(visible("overlay-2"));
  ASSERT_TRUE(windows.at("overlay").backdrop);
  EXPECT_EQ(windows.at("overlay").backdrop->pixels, desktop_->screen.pixels) << "the whole still";
}

// A selection in one monitor's window goes to every page (each shows its part; the sender knows its
// own number); with the overlay closed nothing is sent.
TEST_F(Overlay, ASelectionInOneMonitorsWindowIsToldToTheOthersWhileOpen) {
  desktop_->cover = platform::OverlayCover::FullScreen;
  desktop_->source.monitor = {0, 0, 1040, 400, 2};
  desktop_->source.monitors = {{0, 0, 640, 400, 2}, {640, 100, 400, 300, 2}};
  desktop_->screen = pt::numbered_screen(2080, 800);
  const auto selections = [] {
    std::vector<nlohmann::json> told;
    for (const auto& e : pt::fake_screen().events)
      if (e.name == SELECTION_EVENT) told.push_back(e.payload);
    return told;
  };
  ASSERT_TRUE(share_selection(app_, 0, platform::CaptureRect{600, 150, 100, 80}).ok());
  EXPECT_TRUE(selections().empty()) << "the overlay is not open";
  toggle();
  ASSERT_TRUE(share_selection(app_, 0, platform::CaptureRect{600, 150, 100, 80}).ok());
  ASSERT_TRUE(share_selection(app_, 0, std::nullopt).ok());
  EXPECT_EQ(selections(), (std::vector<nlohmann::json>{
                              {{"monitor", 0}, {"rect", {{"x", 600}, {"y", 150}, {"width", 100}, {"height", 80}}}},
                              {{"monitor", 0}, {"rect", nullptr}}}));
}

TEST_F(Overlay, TheShortcutIsRegisteredOnceAndEachPressTogglesTheOverlay) {
  ASSERT_TRUE(register_shortcut(app_).ok());
  ASSERT_TRUE(register_shortcut(app_).ok()) << "a second registration finds the first";
  EXPECT_EQ(pt::logged({"register shortcut"}), (Log{"register shortcut capture-region"}));
  desktop_->press();
  EXPECT_TRUE(overlay_is_shown(app_));
  desktop_->press();
  EXPECT_FALSE(overlay_is_shown(app_));
  EXPECT_TRUE(visible("main"));
}

// The page is told what presses the shortcut in one shape, and again whenever the desktop's
// answer changes after the registration (a binding that comes late, another key, a refusal).
TEST_F(Overlay, WhatPressesTheShortcutReachesEveryPageEachTimeTheDesktopChangesIt) {
  using State = platform::ShortcutBinding::State;
  desktop_->binding = {.state = State::Binding, .keys = {}};
  ASSERT_TRUE(register_shortcut(app_).ok());
  EXPECT_EQ(shortcut_binding_json(), (nlohmann::json{{"state", "binding"}}));
  const auto told = [] {
    std::vector<nlohmann::json> payloads;
    for (const auto& e : pt::fake_screen().events) {
      if (e.name == SHORTCUT_BINDING_EVENT) payloads.push_back(e.payload);
    }
    return payloads;
  };
  EXPECT_TRUE(told().empty()) << "nothing changed yet";
  const std::vector<std::pair<platform::ShortcutBinding, nlohmann::json>> answers = {
      {{.state = State::Bound, .keys = "Meta+Ctrl+A"}, {{"state", "bound"}, {"keys", "Meta+Ctrl+A"}}},
      {{.state = State::Unbound, .keys = {}}, {{"state", "none"}}},
  };
  std::vector<nlohmann::json> expected;
  for (const auto& [binding, payload] : answers) {
    desktop_->binding = binding;
    ASSERT_TRUE(desktop_->binding_changed);
    desktop_->binding_changed();
    expected.push_back(payload);
    EXPECT_EQ(shortcut_binding_json(), payload);
  }
  EXPECT_EQ(told(), expected);
}

// A window manager that refuses the focus costs the keys until a click, not the overlay.
TEST_F(Overlay, ARefusedFocusStillShowsTheOverlayTheFirstTime) {
  pt::fake_screen().focus_fails = true;
  EXPECT_TRUE(toggle_overlay_window(app_).ok());
  EXPECT_TRUE(overlay_is_shown(app_));
}

// "Capture window" opens the overlay for a window, or turns an open one to it without closing it;
// the shortcut opens it for a region again. The page hears where the pointer was.
TEST_F(Overlay, ThePageIsToldWhatTheOverlayIsForAndWhereThePointerWas) {
  desktop_->source.monitor = {-100, 0, 740, 400, 2};
  pt::fake_screen().pointer = platform::Point{300, 20};
  ASSERT_TRUE(open_overlay_for(app_, OverlayPurpose::Window).ok());
  EXPECT_EQ(last_layout()["mode"], "window");
  EXPECT_EQ(last_layout()["pointer"], (nlohmann::json{{"x", 400}, {"y", 20}})) << "relative to the covered area";
  toggle();
  EXPECT_FALSE(overlay_is_shown(app_));

  toggle();
  EXPECT_EQ(last_layout()["mode"], "region");
  const auto events = pt::fake_screen().events.size();
  ASSERT_TRUE(open_overlay_for(app_, OverlayPurpose::Window).ok());
  EXPECT_TRUE(overlay_is_shown(app_)) << "an open overlay stays open";
  EXPECT_EQ(pt::fake_screen().events.size(), events + 1);
  EXPECT_EQ(last_layout()["mode"], "window");
  EXPECT_EQ((*shown_overlay_layout(app_))["mode"], "window") << "a page still loading asks and hears the same";

  pt::fake_screen().pointer.reset();
  toggle();
  toggle();
  EXPECT_FALSE(last_layout().contains("pointer")) << "where the display does not tell";
}

// The magnifier's pixels come from the still the overlay is drawn over, or over the live screen
// from a grab taken before the overlay showed (afterwards the screen holds the overlay's dimming);
// none once it is closed.
TEST_F(Overlay, TheMagnifierSamplesWhatWasOnScreenBeforeTheOverlay) {
  for (auto backdrop : {platform::OverlayBackdrop::StillIfPossible, platform::OverlayBackdrop::Live}) {
    SCOPED_TRACE(backdrop == platform::OverlayBackdrop::Live ? "live" : "still");
    desktop_->backdrop = backdrop;
    const Log log = toggle();
    const Log grab_then_show = {"still", "show overlay"};
    EXPECT_EQ(pt::logged({"still", "show overlay"}), grab_then_show);
    // The point (100.5, 50) at two pixels per point is the screen's pixel (201, 100).
    auto sample = sample_under(app_, 100.5, 50);
    ASSERT_TRUE(sample.ok());
    ASSERT_TRUE(sample->is_object());
    EXPECT_EQ((*sample)["x"], 201);
    EXPECT_EQ((*sample)["y"], 100);
    const auto& pixels = (*sample)["pixels"];
    const int side = 2 * MAGNIFIER_RADIUS + 1;
    EXPECT_EQ(pixels.size(), size_t(side * side));
    EXPECT_EQ(pixels[size_t(MAGNIFIER_RADIUS * side + MAGNIFIER_RADIUS)], (201 << 16) | (100 << 8));
    toggle();
    EXPECT_TRUE(sample_under(app_, 100, 50)->is_null());
  }
}

}  // namespace
}  // namespace nw::overlay
