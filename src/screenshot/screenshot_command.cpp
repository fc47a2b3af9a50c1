#include "screenshot/screenshot_command.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <thread>

#include "app_directory/screenshot_index.h"
#include "overlay/overlay.h"
#include "platform/main_thread.h"
#include "screenshot/capture_screen.h"
#include "screenshot/screenshot_path.h"
#include "settings/capture_settings.h"

namespace nw::screenshot {

namespace {

// A compositing manager shows the overlay's last paint (the selection rectangle going away)
// a few frames late, later still on a busy machine: the capture waits for the page's last frames,
// then takes the region once it has stopped changing.
constexpr std::chrono::milliseconds kCompositorSettle{100};
constexpr screenshot::SettleTimes kCompositorRepainted{.quiet = std::chrono::milliseconds{60},
                                                       .limit = std::chrono::milliseconds{1500}};
constexpr std::chrono::milliseconds kUncoveredQuiet{20};
constexpr std::chrono::milliseconds kUncoveredLimit{250};

using MaybeSource = std::optional<platform::CaptureSource>;

// Main thread: nothing when the overlay is not up (a request that arrives after it closed,
// say a second end timer), else where the pixels come from.
Result<MaybeSource> prepare_capture(platform::AppHandle app) {
  if (!overlay::overlay_is_shown(app)) return MaybeSource{};
  auto source = overlay::covered_source(app);
  if (!source) return source.error();
  return MaybeSource{std::move(source).value()};
}

// Main thread: every page hears of the file, the overlay goes and the main window comes back.
// The pages hear first: the main page then lists the new screenshot while the window is being
// shown, instead of after. A failed capture leaves the overlay up, so the user can select again
// or press Escape.
Result<nlohmann::json> finish_capture(platform::AppHandle app, const std::filesystem::path& path,
                                      const Result<bool>& written) {
  if (!written) return written.error();
  // An empty rectangle writes no file, so there is no screenshot to announce.
  Result<void> sent;
  if (*written) sent = announce_screenshot(app, path);
  if (auto closed = overlay::close_overlay(app); !closed) return closed.error();
  if (!sent) return sent.error();
  return nlohmann::json(nullptr);
}

// The region is kept for "Capture the last region again"; a failure to keep it loses no capture.
void remember_region(const SelectionCoords& coords, const Result<bool>& written) {
  if (!written || !*written) return;
  if (auto stored = settings::store_last_capture_region(capture_rect_from(coords)); !stored) {
    std::fprintf(stderr, "Unable to keep the captured region: %s\n", stored.error().message.c_str());
  }
}

SelectionCoords coords_of(const platform::CaptureRect& rect) {
  return SelectionCoords{{rect.left, rect.top},
                         {int32_t(int64_t(rect.left) + rect.width), int32_t(int64_t(rect.top) + rect.height)}};
}

}  // namespace

// The kept listing holds the new file before any page hears of it, so the page's listing on
// hearing holds it too; the folder monitor's report of it may come later.
Result<void> announce_screenshot(platform::AppHandle app, const std::filesystem::path& path) {
  app_directory::screenshot_index().refresh_entry(path.filename().string());
  return platform::emit_to_all(app, "on_screenshot", nlohmann::json(path.string()));
}

Result<nlohmann::json> screenshot(platform::AppHandle app, const SelectionCoords& coords) {
  auto source = platform::run_on_main<Result<MaybeSource>>([app] { return prepare_capture(app); });
  if (!source) return source.error();
  if (!source->has_value()) return nlohmann::json(nullptr);
  // A compositing manager shows the overlay's last paint (the selection rectangle going
  // away) a few frames late; the capture must not see it. A cut from a still needs no wait.
  const bool live = (*source)->composited && !platform::has_still(**source);
  if (live) {
    // The page's last frames (the selection fading out) reach the window through the main
    // loop: let them arrive and wait until the window has drawn them.
    std::this_thread::sleep_for(kCompositorSettle);
    platform::wait_until_main_loop_drawn();
  }

  auto path = get_screenshot_path();
  Result<bool> written = !path  ? Result<bool>(path.error())
                         : live ? capture_screen_settled(**source, coords, *path, kCompositorRepainted)
                                : capture_screen(**source, coords, *path);
  auto finished = platform::run_on_main<Result<nlohmann::json>>(
      [app, &path, &written] { return finish_capture(app, path ? *path : std::filesystem::path(), written); });
  // Once the pages know of the file: keeping the region writes the settings file through to disk.
  remember_region(coords, written);
  return finished;
}

}  // namespace nw::screenshot

namespace nw::screenshot {

namespace {

// Captures the rectangle `choose` picks from the screen (the main window hidden meanwhile) into a
// new file, announced like a capture. `hold` is asked first: true when the open overlay took the
// region instead, which then waits for the user there. Not on the main thread.
Result<nlohmann::json> capture_without_overlay(
    platform::AppHandle app, const std::function<Result<bool>()>& hold,
    const std::function<Result<platform::CaptureRect>(const platform::CaptureSource&)>& choose) {
  bool main_was_shown = false;
  platform::CaptureRect region;
  auto source = platform::run_on_main<Result<MaybeSource>>(
      [app, &main_was_shown, &region, &hold, &choose]() -> Result<MaybeSource> {
        if (auto held = hold(); !held || *held) {
          if (!held) return held.error();
          return MaybeSource{};
        }
        const auto visible = platform::window_is_visible(app, "main");
        main_was_shown = visible && *visible;
        // Without a compositing manager this returns once the windows under it have repainted.
        if (auto hidden = platform::window_hide_uncovering(app, "main", kUncoveredQuiet, kUncoveredLimit); !hidden)
          return hidden.error();
        auto shown = platform::capture_source();
        if (!shown) return shown.error();
        auto chosen = choose(*shown);
        if (!chosen) {
          (void)platform::window_show(app, "main");
          return chosen.error();
        }
        region = *chosen;
        return MaybeSource{std::move(shown).value()};
      });
  if (!source) return source.error();
  if (!source->has_value()) return nlohmann::json(nullptr);
  // The window manager may take a while to take the main window's frame away: with it shown,
  // the region must change before it counts as settled.
  auto settle = kCompositorRepainted;
  settle.change_expected = main_was_shown;
  auto path = get_screenshot_path();
  const platform::CaptureSource& screen = **source;
  Result<bool> written = !path               ? Result<bool>(path.error())
                         : screen.composited ? capture_screen_settled(screen, coords_of(region), *path, settle)
                                             : capture_screen(screen, coords_of(region), *path);
  return platform::run_on_main<Result<nlohmann::json>>([app, &path, &written]() -> Result<nlohmann::json> {
    (void)platform::window_show(app, "main");
    if (!written) return written.error();
    if (!*written) return nlohmann::json(nullptr);
    if (auto sent = announce_screenshot(app, *path); !sent) return sent.error();
    return nlohmann::json(nullptr);
  });
}

}  // namespace

Result<nlohmann::json> capture_last_region(platform::AppHandle app) {
  const auto region = settings::last_capture_region();
  if (!region) return fail("no region has been captured yet: select one with the capture shortcut first");
  return capture_without_overlay(
      app,
      // The user is selecting already: the overlay shows the last region, held, to be captured
      // with Enter or changed first.
      [app, &region] { return overlay::hold_in_overlay(app, *region); },
      [&region](const platform::CaptureSource&) -> Result<platform::CaptureRect> { return *region; });
}

platform::CaptureRect monitor_under(const platform::CaptureSource& source, std::optional<platform::Point> pointer) {
  const auto& area = source.monitor;
  for (const auto& monitor : source.monitors) {
    if (!pointer) break;
    const int32_t x = pointer->x - area.x, y = pointer->y - area.y;
    if (x >= monitor.x && x < monitor.x + monitor.width && y >= monitor.y && y < monitor.y + monitor.height)
      return {monitor.x, monitor.y, uint32_t(monitor.width), uint32_t(monitor.height)};
  }
  if (!source.monitors.empty()) {
    const auto& first = source.monitors.front();
    return {first.x, first.y, uint32_t(first.width), uint32_t(first.height)};
  }
  return {0, 0, uint32_t(area.width), uint32_t(area.height)};
}

Result<nlohmann::json> capture_monitor_under_pointer(platform::AppHandle app) {
  return capture_without_overlay(
      app, [] { return Result<bool>(false); },
      [](const platform::CaptureSource& source) -> Result<platform::CaptureRect> {
        return monitor_under(source, platform::pointer_position());
      });
}

}  // namespace nw::screenshot
