// The session's desktop back end, kept for the process, and the service headers' functions,
// each of which goes to it.
#include "platform/desktop.h"

#include <atomic>
#include <mutex>

#include "platform/capture.h"
#include "platform/main_thread.h"
#include "platform/shortcut.h"

namespace nw::platform {

namespace {

std::mutex g_choice_mutex;
std::unique_ptr<Desktop> g_chosen;
std::atomic<Desktop*> g_desktop{nullptr};

}  // namespace

Desktop& desktop() {
  if (Desktop* chosen = g_desktop.load(std::memory_order_acquire)) return *chosen;
  std::lock_guard lock(g_choice_mutex);
  if (!g_chosen) {
    g_chosen = desktop_for_session();
    g_desktop.store(g_chosen.get(), std::memory_order_release);
  }
  return *g_chosen;
}

void use_desktop(std::unique_ptr<Desktop> chosen) {
  std::lock_guard lock(g_choice_mutex);
  // The one it replaces stays alive: a worker may still hold a reference from before.
  static std::vector<std::unique_ptr<Desktop>> replaced;
  if (g_chosen) replaced.push_back(std::move(g_chosen));
  g_chosen = std::move(chosen);
  g_desktop.store(g_chosen.get(), std::memory_order_release);
}

Result<CaptureSource> capture_source() { return desktop().capture_source(); }

Result<RgbaImage> capture_rect(const CaptureSource& source, const CaptureRect& rect) {
  return desktop().capture_rect(source, rect);
}

Result<RgbaImage> capture_main_display_rect(const CaptureRect& rect) {
  auto source = run_on_main<Result<CaptureSource>>([] { return desktop().capture_source(); });
  if (!source) return source.error();
  return desktop().capture_rect(*source, rect);
}

bool screen_is_composited() { return desktop().screen_is_composited(); }

Result<RgbaImage> capture_main_display() { return desktop().capture_main_display(); }

void capture_set_still_image(std::shared_ptr<const RgbaImage> image) { desktop().set_still_image(std::move(image)); }

std::shared_ptr<const HeldStill> capture_hold_still() { return desktop().hold_still(); }

void capture_set_held_still(const std::shared_ptr<const HeldStill>& still) { desktop().set_held_still(still); }

std::vector<WindowFrame> window_frames() { return desktop().window_frames(); }

OverlayBackdrop overlay_backdrop() { return desktop().overlay_backdrop(); }

Result<bool> shortcut_is_registered(std::string_view accelerator) {
  return desktop().shortcut_is_registered(accelerator);
}

ShortcutBinding shortcut_binding(std::string_view accelerator) { return desktop().shortcut_binding(accelerator); }

Result<void> shortcut_register(std::string_view accelerator, std::function<void()> handler, const ShortcutInfo& info) {
  return desktop().shortcut_register(accelerator, std::move(handler), info);
}

uint32_t shortcut_event_time() { return desktop().shortcut_event_time(); }

}  // namespace nw::platform
