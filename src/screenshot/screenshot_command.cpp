#include "screenshot/screenshot_command.h"

#include <chrono>
#include <optional>
#include <thread>

#include "overlay/overlay.h"
#include "platform/main_thread.h"
#include "screenshot/capture_screen.h"
#include "screenshot/screenshot_path.h"

namespace nw::screenshot {

namespace {

constexpr std::chrono::milliseconds kCompositorSettle{100};

using MaybeSource = std::optional<platform::CaptureSource>;

// Main thread: nothing when the overlay is not up (a request that arrives after it closed,
// say a second end timer), else where the pixels come from.
Result<MaybeSource> source_while_overlay_shown(platform::AppHandle app) {
  if (!overlay::overlay_is_shown(app)) return MaybeSource{};
  auto source = platform::capture_source();
  if (!source) return source.error();
  return MaybeSource{std::move(source).value()};
}

// Main thread: the overlay goes, the main window comes back and every page hears of the file.
Result<nlohmann::json> close_and_announce(platform::AppHandle app, const std::filesystem::path& path, bool written) {
  if (auto closed = overlay::close_overlay(app); !closed) return closed.error();
  // An empty rectangle writes no file, so there is no screenshot to announce.
  if (written) {
    if (auto sent = platform::emit_to_all(app, "on_screenshot", nlohmann::json(path.string())); !sent) {
      return sent.error();
    }
  }
  return nlohmann::json(nullptr);
}

}  // namespace

Result<nlohmann::json> screenshot(platform::AppHandle app, const SelectionCoords& coords) {
  auto source = platform::run_on_main<Result<MaybeSource>>([app] { return source_while_overlay_shown(app); });
  if (!source) return source.error();
  if (!source->has_value()) return nlohmann::json(nullptr);

  // A compositing manager shows the overlay's last paint (the selection rectangle going
  // away) a few frames late; the capture must not see it.
  if ((*source)->composited) std::this_thread::sleep_for(kCompositorSettle);

  auto path = get_screenshot_path();
  if (!path) return path.error();
  // On a failed capture the overlay stays open, so the user can select again or press Escape.
  auto written = capture_screen(**source, coords, *path);
  if (!written) return written.error();
  return platform::run_on_main<Result<nlohmann::json>>(
      [app, &path, &written] { return close_and_announce(app, *path, *written); });
}

}  // namespace nw::screenshot
