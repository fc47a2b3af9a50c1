#include "overlay/overlay.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "overlay/overlay_layout.h"
#include "overlay/overlay_monitors.h"
#include "overlay/overlay_sample.h"
#include "overlay/overlay_window.h"
#include "platform/capture.h"
#include "platform/desktop.h"
#include "platform/shortcut.h"

namespace nw::overlay {

namespace {

constexpr std::string_view kMain = "main";

// Without a compositing manager the overlay shows a still of the screen, which must show what the
// main window covered, drawn again: a frame's worth of quiet after the last repaint, within a bound.
constexpr std::chrono::milliseconds kUncoveredQuiet{20};
constexpr std::chrono::milliseconds kUncoveredLimit{250};
// How long the overlay's page may take to paint out of sight; ended sooner by a show.
constexpr std::chrono::milliseconds kUnseenPaintLimit{3000};

// The open overlay as read once when it opened: what it covers (the page's rectangle is in its
// terms, and reading it again at the capture would wait behind the display server's work on the
// overlay's last frames) and the layout its page was told (for a page still loading then).
struct Covered {
  platform::CaptureSource source;
  nlohmann::json layout;
  std::shared_ptr<const platform::RgbaImage> sample;  // what the magnifier shows
};
std::optional<Covered> g_covered;
OverlayPurpose g_purpose = OverlayPurpose::Region;

// What the page is told beyond the screen's layout: the purpose and where the pointer was at the
// show (Enter with nothing selected takes the monitor under it, before the pointer has moved).
void add_opening(nlohmann::json& layout, const platform::CaptureSource& source) {
  layout["mode"] = g_purpose == OverlayPurpose::Window ? "window" : "region";
  if (auto pointer = platform::pointer_position(); pointer) {
    layout["pointer"] = {{"x", pointer->x - source.monitor.x}, {"y", pointer->y - source.monitor.y}};
  }
}

// Reads what the shown overlay covers (the still included), keeps it for the capture and tells
// the page. Without it the page takes its window as one monitor, and the capture reads the
// layout itself.
void share_covered(platform::AppHandle app, std::shared_ptr<const platform::RgbaImage> sample) {
  auto source = platform::capture_source();
  if (!source) {
    g_covered.reset();
    return;
  }
  auto layout = read_overlay_layout(*source);
  add_opening(layout, *source);
  g_covered = Covered{std::move(source).value(), std::move(layout), std::move(sample)};
  (void)send_overlay_layout(app, g_covered->layout);
}

Result<void> hide_main(platform::AppHandle app) {
  return platform::window_hide_uncovering(app, kMain, kUncoveredQuiet, kUncoveredLimit);
}

// Places the overlay over the area captures come from: every monitor where one window may span
// them (X11's root window), else a full-screen window on each (Wayland), where a window cannot
// place itself and full screen is how it covers its output.
// Done at each show, so that monitors added or moved since are covered too.
Result<void> cover_screen(platform::AppHandle app) {
  auto source = platform::capture_source();
  if (!source) return fail(std::string(platform::kNoMonitorFound));
  if (platform::desktop().overlay_cover() == platform::OverlayCover::FullScreen)
    return cover_each_monitor(app, *source);
  // Failures to move or resize keep the shell's default place and size.
  const platform::MonitorGeometry& area = source->monitor;
  (void)platform::window_set_position(app, OVERLAY_LABEL, area.x * area.scale, area.y * area.scale);
  (void)platform::window_set_size(app, OVERLAY_LABEL, area.width * area.scale, area.height * area.scale);
  return {};
}

// The main window steps aside and the overlay comes up with the keyboard focus.
Result<void> open_overlay(platform::AppHandle app) {
  if (auto covered = cover_screen(app); !covered) return covered;
  if (auto hidden = hide_main(app); !hidden) return hidden;
  auto shown = show_overlay(app);
  if (!shown) {
    (void)platform::window_show(app, kMain);  // no overlay: the user gets the main window back
    return shown.error();
  }
  share_covered(app, std::move(shown).value());
  return platform::window_focus(app, OVERLAY_LABEL);
}

// First use: main hidden, overlay created over every monitor and focused.
Result<void> create_overlay(platform::AppHandle app) {
  if (auto hidden = hide_main(app); !hidden) return hidden;
  if (auto created = make_overlay_window(app); !created) return created;
  if (auto covered = cover_screen(app); !covered) return covered;
  auto shown = show_overlay(app);
  if (!shown) {
    (void)platform::window_show(app, kMain);
    return shown.error();
  }
  share_covered(app, std::move(shown).value());
  if (auto focused = platform::window_focus(app, OVERLAY_LABEL); !focused) {
    // Not fatal: the overlay works without the focus, only the keys wait for a click.
    std::printf("Error: %s\n", focused.error().message.c_str());
    std::fflush(stdout);
  }
  return {};
}

}  // namespace

Result<void> make_overlay_window(platform::AppHandle app) {
  if (platform::window_exists(app, OVERLAY_LABEL)) return {};
  if (auto created = platform::window_create(app, overlay_window_settings()); !created) return created;
  if (auto topmost = platform::window_set_topmost(app, OVERLAY_LABEL); !topmost) return topmost;
  // The other monitors' windows too, so that their pages are loaded by the first show as well.
  if (platform::desktop().overlay_cover() == platform::OverlayCover::FullScreen) {
    if (auto source = platform::capture_source(); source) return make_monitor_windows(app, *source);
  }
  return {};
}

Result<void> prepare_overlay(platform::AppHandle app) {
  if (auto made = make_overlay_window(app); !made) return made;
  // One window over every monitor: painted at its size. Where a window covers its output full
  // screen (Wayland) it cannot be shown without being seen.
  if (overlay_is_shown(app) || platform::desktop().overlay_cover() != platform::OverlayCover::SpanArea) return {};
  if (auto covered = cover_screen(app); !covered) return covered;
  return platform::window_paint_unseen(app, OVERLAY_LABEL, kUnseenPaintLimit);
}

namespace {

// A desktop may bind the shortcut a while after start (KDE asks kglobalaccel first), after the
// pages asked; they show whatever presses it.
void tell_pages_shortcut_binding(platform::AppHandle app) {
  if (auto sent = platform::emit_to_all(app, SHORTCUT_BINDING_EVENT, shortcut_binding_json()); !sent) {
    std::fprintf(stderr, "Unable to tell the pages the shortcut: %s\n", sent.error().message.c_str());
  }
}

}  // namespace

Result<void> register_shortcut(platform::AppHandle app) {
  auto registered = platform::shortcut_is_registered(SHORTCUT_ACCELERATOR);
  if (!registered) return registered.error();
  if (*registered) return {};
  const platform::ShortcutInfo info{SHORTCUT_ID, SHORTCUT_DESCRIPTION, SHORTCUT_FALLBACK,
                                    [app] { tell_pages_shortcut_binding(app); }};
  return platform::shortcut_register(
      SHORTCUT_ACCELERATOR,
      [app] {
        if (auto toggled = toggle_overlay_window(app); !toggled) {
          std::fprintf(stderr, "Unable to toggle the overlay: %s\n", toggled.error().message.c_str());
        }
      },
      info);
}

nlohmann::json shortcut_binding_json() {
  using State = platform::ShortcutBinding::State;
  const auto binding = platform::shortcut_binding(SHORTCUT_ACCELERATOR);
  switch (binding.state) {
    case State::Bound:
      return {{"state", "bound"}, {"keys", binding.keys}};
    case State::Binding:
      return {{"state", "binding"}};
    case State::Unbound:
      break;
  }
  return {{"state", "none"}};
}

bool overlay_is_shown(platform::AppHandle app) {
  if (!platform::window_exists(app, OVERLAY_LABEL)) return false;
  auto visible = platform::window_is_visible(app, OVERLAY_LABEL);
  return visible && *visible;
}

Result<platform::CaptureSource> covered_source(platform::AppHandle app) {
  if (!overlay_is_shown(app)) return fail("the selection overlay is not open");
  if (g_covered) return g_covered->source;
  return platform::capture_source();
}

Result<nlohmann::json> shown_overlay_layout(platform::AppHandle app) {
  return overlay_is_shown(app) && g_covered ? g_covered->layout : nlohmann::json(nullptr);
}

namespace {

// The magnifier's square read from a still the display server holds: only its pixels cross.
Result<nlohmann::json> sample_from_held(const platform::HeldStill& still, double pixels_per_point, double x, double y) {
  const int64_t radius = MAGNIFIER_RADIUS;
  const int64_t left = std::clamp<int64_t>(device_pixel(x, pixels_per_point) - radius, 0, still.width());
  const int64_t top = std::clamp<int64_t>(device_pixel(y, pixels_per_point) - radius, 0, still.height());
  const int64_t right = std::clamp<int64_t>(device_pixel(x, pixels_per_point) + radius + 1, 0, still.width());
  const int64_t bottom = std::clamp<int64_t>(device_pixel(y, pixels_per_point) + radius + 1, 0, still.height());
  platform::RgbaImage square;
  if (right > left && bottom > top) {
    auto read = still.read(uint32_t(left), uint32_t(top), uint32_t(right - left), uint32_t(bottom - top));
    if (!read) return read.error();
    square = std::move(read).value();
  }
  return sample_around(square, pixels_per_point, x, y, MAGNIFIER_RADIUS, left, top);
}

}  // namespace

Result<nlohmann::json> sample_under(platform::AppHandle app, double x, double y) {
  if (!overlay_is_shown(app) || !g_covered || g_covered->source.monitor.width <= 0) return nlohmann::json(nullptr);
  if (!g_covered->sample && g_covered->source.held) {
    const platform::HeldStill& still = *g_covered->source.held;
    // The magnifier shows while a selection is being made: the capture that ends it then cuts
    // from a copy of the still in memory, without waiting behind the server's drawing.
    still.read_ahead();
    return sample_from_held(still, double(still.width()) / double(g_covered->source.monitor.width), x, y);
  }
  if (!g_covered->sample) return nlohmann::json(nullptr);
  const platform::RgbaImage& image = *g_covered->sample;
  const double pixels_per_point = double(image.width) / double(g_covered->source.monitor.width);
  return sample_around(image, pixels_per_point, x, y, MAGNIFIER_RADIUS);
}

Result<bool> hold_in_overlay(platform::AppHandle app, const platform::CaptureRect& region) {
  if (!overlay_is_shown(app) || !g_covered) return false;
  g_covered->layout["hold"] = {
      {"x", region.left}, {"y", region.top}, {"width", region.width}, {"height", region.height}};
  if (auto sent = send_overlay_layout(app, g_covered->layout); !sent) return sent.error();
  return true;
}

Result<void> close_overlay(platform::AppHandle app) {
  g_covered.reset();
  if (auto shown = platform::window_show(app, kMain); !shown) return shown;
  if (!platform::window_exists(app, OVERLAY_LABEL)) return {};
  return hide_overlay(app);
}

Result<void> toggle_overlay_window(platform::AppHandle app) {
  if (!platform::window_exists(app, kMain)) return fail("no window labelled main");
  if (overlay_is_shown(app)) return close_overlay(app);
  g_purpose = OverlayPurpose::Region;
  if (!platform::window_exists(app, OVERLAY_LABEL)) return create_overlay(app);
  return open_overlay(app);
}

Result<void> open_overlay_for(platform::AppHandle app, OverlayPurpose purpose) {
  if (!platform::window_exists(app, kMain)) return fail("no window labelled main");
  g_purpose = purpose;
  if (!platform::window_exists(app, OVERLAY_LABEL)) return create_overlay(app);
  if (!overlay_is_shown(app)) return open_overlay(app);
  if (!g_covered) return {};
  add_opening(g_covered->layout, g_covered->source);
  g_covered->layout.erase("hold");
  return send_overlay_layout(app, g_covered->layout);
}

Result<nlohmann::json> stop_screenshot(platform::AppHandle app) {
  if (auto toggled = toggle_overlay_window(app); !toggled) return toggled.error();
  return nlohmann::json(nullptr);
}

}  // namespace nw::overlay
