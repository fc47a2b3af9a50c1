#pragma once
// A desktop back end and windows without a display, for tests of the overlay and screenshot
// flows. What the flows ask of either goes into one log, in order ("hide main", "still", ...),
// so a test can check what happened before what. The windows replace the shell's (platform/app.h):
// a test links nw_platform_fake_desktop instead of the shell.
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/app.h"
#include "platform/desktop.h"

namespace nw::platform::testing {

struct FakeWindow {
  WindowSettings settings;
  bool visible = false;
  int fullscreen_on = -1;  // the monitor it is full screen on
  bool topmost = false;
  int32_t x = 0, y = 0, width = 0, height = 0;  // device pixels, as window_set_* take them
  std::shared_ptr<const RgbaImage> backdrop;
};

struct FakeEvent {
  std::string name;
  nlohmann::json payload;
};

// The fake windows' state and the log of both fakes.
struct FakeScreen {
  std::vector<std::string> log;
  std::map<std::string, FakeWindow, std::less<>> windows;
  std::vector<FakeEvent> events;
  std::optional<Point> pointer;  // what pointer_position answers
  bool focus_fails = false;
};

// The one screen of the test process; reset_fake_screen() empties it.
FakeScreen& fake_screen();
void reset_fake_screen();
// An AppHandle for the fake windows (they ignore its shell).
AppHandle fake_app();
// Creates and shows the window labelled "main".
Result<void> show_main_window();
// The log entries that start with one of `prefixes`, in order.
std::vector<std::string> logged(const std::vector<std::string>& prefixes);

class FakeDesktop final : public Desktop {
 public:
  // The display: its covered area and monitors (the still of the source is the one set last).
  CaptureSource source;
  // The screen's pixels, in device pixels of the covered area: what a still and a live read show.
  RgbaImage screen;
  // A still can be taken (else capture_main_display fails with `still_refusal`).
  bool still_allowed = true;
  std::string still_refusal = "the desktop refused the screenshot";
  OverlayBackdrop backdrop = OverlayBackdrop::StillIfPossible;
  OverlayCover cover = OverlayCover::SpanArea;
  StillDrawing drawing;
  std::vector<WindowFrame> frames;
  // Whether a hidden window uncovers anything to wait for.
  bool uncovers = false;
  // The registered shortcut, fired by press().
  std::function<void()> handler;
  // What the desktop says it bound, and what it was told to call when that changes.
  ShortcutBinding binding;
  std::function<void()> binding_changed;

  void press() const;

  Result<CaptureSource> capture_source() override;
  Result<RgbaImage> capture_rect(const CaptureSource& from, const CaptureRect& rect) override;
  Result<RgbaImage> capture_main_display() override;
  void set_still_image(std::shared_ptr<const RgbaImage> image) override;
  bool screen_is_composited() override { return source.composited; }
  OverlayBackdrop overlay_backdrop() override { return backdrop; }
  std::vector<WindowFrame> window_frames() override { return frames; }
  OverlayCover overlay_cover() override { return cover; }
  StillDrawing still_drawing() override { return drawing; }
  std::unique_ptr<UncoverWait> watch_uncovering(GdkWindow* window) override;
  Result<bool> shortcut_is_registered(std::string_view accelerator) override;
  Result<void> shortcut_register(std::string_view accelerator, std::function<void()> handler,
                                 const ShortcutInfo& info) override;
  ShortcutBinding shortcut_binding(std::string_view) override { return binding; }
  uint32_t shortcut_event_time() override { return 0; }

 private:
  std::shared_ptr<const RgbaImage> still_;
  std::string accelerator_;
};

// A screen of `width` x `height` device pixels whose every pixel tells its place:
// red = x % 251, green = y % 241, blue = (x / 251 + y / 241 * 8) % 256.
RgbaImage numbered_screen(uint32_t width, uint32_t height);

// Installs a new FakeDesktop as the session's back end (use_desktop) and returns it.
FakeDesktop& use_fake_desktop();

}  // namespace nw::platform::testing
