#include "platform/testing/fake_desktop.h"

#include <algorithm>

namespace nw::platform::testing {

namespace {

void log(std::string entry) { fake_screen().log.push_back(std::move(entry)); }

class FakeUncovering final : public UncoverWait {
 public:
  void wait(std::chrono::milliseconds, std::chrono::milliseconds) override { log("uncovered"); }
};

}  // namespace

RgbaImage numbered_screen(uint32_t width, uint32_t height) {
  RgbaImage image{width, height, std::vector<uint8_t>(size_t(width) * height * 4)};
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* p = image.pixels.data() + (size_t(y) * width + x) * 4;
      p[0] = uint8_t(x % 251);
      p[1] = uint8_t(y % 241);
      p[2] = uint8_t((x / 251 + y / 241 * 8) % 256);
      p[3] = 255;
    }
  }
  return image;
}

void FakeDesktop::press() const {
  if (handler) handler();
}

Result<CaptureSource> FakeDesktop::capture_source() {
  CaptureSource read = source;
  read.still = still_;
  return read;
}

// Cuts the rectangle (points) from the source's still, else from the live screen, at the
// source's scale, clipped to the covered area.
Result<RgbaImage> FakeDesktop::capture_rect(const CaptureSource& from, const CaptureRect& rect) {
  log(from.still ? "cut from still" : "read live");
  const RgbaImage& pixels = from.still ? *from.still : screen;
  const int64_t scale = std::max(from.monitor.scale, 1);
  const int64_t left = std::clamp<int64_t>(int64_t(rect.left) * scale, 0, pixels.width);
  const int64_t top = std::clamp<int64_t>(int64_t(rect.top) * scale, 0, pixels.height);
  const int64_t right = std::clamp<int64_t>((int64_t(rect.left) + rect.width) * scale, 0, pixels.width);
  const int64_t bottom = std::clamp<int64_t>((int64_t(rect.top) + rect.height) * scale, 0, pixels.height);
  if (right <= left || bottom <= top) return fail("the rectangle is outside the display");
  return cut_rgba(pixels, uint32_t(left), uint32_t(top), uint32_t(right - left), uint32_t(bottom - top));
}

Result<RgbaImage> FakeDesktop::capture_main_display() {
  log("still");
  if (!still_allowed) return fail(still_refusal);
  return screen;
}

void FakeDesktop::set_still_image(std::shared_ptr<const RgbaImage> image) {
  log(image ? "set still" : "clear still");
  still_ = std::move(image);
}

std::unique_ptr<UncoverWait> FakeDesktop::watch_uncovering(GdkWindow*) {
  if (!uncovers) return nullptr;
  log("watch uncovering");
  return std::make_unique<FakeUncovering>();
}

Result<bool> FakeDesktop::shortcut_is_registered(std::string_view accelerator) {
  return handler != nullptr && accelerator == accelerator_;
}

Result<void> FakeDesktop::shortcut_register(std::string_view accelerator, std::function<void()> on_press,
                                            const ShortcutInfo& info) {
  log("register shortcut " + std::string(info.id));
  if (handler) return fail("the shortcut is registered already");
  accelerator_ = std::string(accelerator);
  handler = std::move(on_press);
  binding_changed = info.binding_changed;
  return {};
}

FakeDesktop& use_fake_desktop() {
  auto fake = std::make_unique<FakeDesktop>();
  FakeDesktop& kept = *fake;
  use_desktop(std::move(fake));
  return kept;
}

}  // namespace nw::platform::testing
