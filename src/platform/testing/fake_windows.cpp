// The windows of platform/app.h without a display: a table of labels, with each change logged.
#include "platform/app.h"
#include "platform/testing/fake_desktop.h"

namespace nw::platform {

namespace {

using testing::fake_screen;
using testing::FakeWindow;

void log(std::string_view what, std::string_view label) {
  fake_screen().log.push_back(std::string(what) + " " + std::string(label));
}

FakeWindow* find(std::string_view label) {
  auto found = fake_screen().windows.find(label);
  return found == fake_screen().windows.end() ? nullptr : &found->second;
}

Result<void> change(std::string_view what, std::string_view label, const std::function<void(FakeWindow&)>& work) {
  FakeWindow* window = find(label);
  if (!window) return fail("no window labelled " + std::string(label));
  log(what, label);
  work(*window);
  return {};
}

}  // namespace

bool window_exists(AppHandle, std::string_view label) { return find(label) != nullptr; }

Result<void> window_create(AppHandle, const WindowSettings& settings) {
  if (find(settings.label)) return fail("a window labelled " + settings.label + " exists already");
  log("create", settings.label);
  fake_screen().windows[settings.label].settings = settings;
  return {};
}

Result<bool> window_is_visible(AppHandle, std::string_view label) {
  FakeWindow* window = find(label);
  if (!window) return fail("no window labelled " + std::string(label));
  return window->visible;
}

Result<void> window_show(AppHandle, std::string_view label) {
  return change("show", label, [](FakeWindow& w) { w.visible = true; });
}

Result<void> window_hide(AppHandle, std::string_view label) {
  return change("hide", label, [](FakeWindow& w) { w.visible = false; });
}

Result<void> window_paint_unseen(AppHandle, std::string_view label, std::chrono::milliseconds) {
  return change("paint unseen", label, [](FakeWindow&) {});
}

// As the shell does: a window on screen is watched before it hides, and waited for after.
Result<void> window_hide_uncovering(AppHandle, std::string_view label, std::chrono::milliseconds quiet,
                                    std::chrono::milliseconds limit) {
  FakeWindow* window = find(label);
  if (!window) return fail("no window labelled " + std::string(label));
  auto uncover = window->visible ? desktop().watch_uncovering(nullptr) : nullptr;
  log("hide", label);
  window->visible = false;
  if (uncover) uncover->wait(quiet, limit);
  return {};
}

Result<void> window_focus(AppHandle, std::string_view label) {
  if (fake_screen().focus_fails && find(label)) return fail("the window manager refused the focus");
  return change("focus", label, [](FakeWindow&) {});
}

Result<void> window_set_topmost(AppHandle, std::string_view label) {
  return change("topmost", label, [](FakeWindow& w) { w.topmost = true; });
}

Result<void> window_set_position(AppHandle, std::string_view label, int32_t x, int32_t y) {
  return change("place", label, [x, y](FakeWindow& w) {
    w.x = x;
    w.y = y;
  });
}

Result<void> window_set_size(AppHandle, std::string_view label, int32_t width, int32_t height) {
  return change("size", label, [width, height](FakeWindow& w) {
    w.width = width;
    w.height = height;
  });
}

Result<void> window_set_fullscreen(AppHandle, std::string_view label, size_t monitor) {
  return change("fullscreen", label, [monitor](FakeWindow& w) { w.fullscreen_on = int(monitor); });
}

std::optional<Point> pointer_position() { return fake_screen().pointer; }

Result<void> window_set_backdrop(AppHandle, std::string_view label, const std::shared_ptr<const RgbaImage>& image) {
  return change(image ? "backdrop" : "no backdrop", label, [&image](FakeWindow& w) { w.backdrop = image; });
}

Result<void> window_set_held_backdrop(AppHandle, std::string_view label,
                                      const std::shared_ptr<const HeldStill>& still) {
  return change(still ? "held backdrop" : "no backdrop", label, [](FakeWindow&) {});
}

Result<void> emit_to_all(AppHandle, std::string_view event, const nlohmann::json& payload) {
  log("emit", event);
  fake_screen().events.push_back({std::string(event), payload});
  return {};
}

}  // namespace nw::platform

namespace nw::platform::testing {

FakeScreen& fake_screen() {
  static FakeScreen screen;
  return screen;
}

void reset_fake_screen() { fake_screen() = FakeScreen{}; }

AppHandle fake_app() { return AppHandle{}; }

Result<void> show_main_window() {
  WindowSettings main;
  main.label = "main";
  if (auto created = window_create(fake_app(), main); !created) return created;
  return window_show(fake_app(), "main");
}

std::vector<std::string> logged(const std::vector<std::string>& prefixes) {
  std::vector<std::string> picked;
  for (const auto& entry : fake_screen().log) {
    for (const auto& prefix : prefixes) {
      if (entry.rfind(prefix, 0) == 0) {
        picked.push_back(entry);
        break;
      }
    }
  }
  return picked;
}

}  // namespace nw::platform::testing
