#include "screenshot/settled_grab.h"

#include <thread>

namespace nw::screenshot {

namespace {

using Clock = std::chrono::steady_clock;

bool same_pixels(const platform::RgbaImage& a, const platform::RgbaImage& b) {
  return a.width == b.width && a.height == b.height && a.pixels == b.pixels;
}

}  // namespace

Result<platform::RgbaImage> grab_when_settled(const RectGrab& grab, const platform::CaptureRect& rect,
                                              const SettleTimes& times) {
  const auto end = Clock::now() + times.limit;
  auto last = grab(rect);
  if (!last) return last;
  bool changed = false;
  auto unchanged_since = Clock::now();
  while (Clock::now() < end) {
    std::this_thread::sleep_for(times.interval);
    auto next = grab(rect);
    if (!next) return next;
    const auto now = Clock::now();
    if (!same_pixels(*last, *next)) {
      changed = true;
      unchanged_since = now;
      last = std::move(next);
      continue;
    }
    if ((changed || !times.change_expected) && now - unchanged_since >= times.quiet) break;
  }
  return last;
}

}  // namespace nw::screenshot
