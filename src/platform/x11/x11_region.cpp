#include "platform/x11/x11_region.h"

#include <algorithm>

namespace nw::platform {

namespace {

constexpr const char* kOutside = "the selected area lies outside the main display";

// One axis: the start moves into [0, extent], the end is at most extent.
bool clip_span(int64_t start, int64_t length, int64_t extent, int64_t& from, int64_t& to) {
  from = std::clamp<int64_t>(start, 0, extent);
  to = std::min(start + length, extent);
  return to > from;
}

}  // namespace

Result<PixelRect> monitor_pixel_rect(const CaptureRect& rect, const MonitorGeometry& monitor) {
  int64_t left = 0, right = 0, top = 0, bottom = 0;
  if (!clip_span(rect.left, rect.width, monitor.width, left, right) ||
      !clip_span(rect.top, rect.height, monitor.height, top, bottom)) {
    return fail(kOutside);
  }
  const int64_t scale = std::max(monitor.scale, 1);
  return PixelRect{left * scale, top * scale, uint32_t((right - left) * scale), uint32_t((bottom - top) * scale)};
}

Result<PixelRect> clip_to_area(const PixelRect& rect, uint32_t width, uint32_t height) {
  int64_t left = 0, right = 0, top = 0, bottom = 0;
  if (!clip_span(rect.x, rect.width, width, left, right) || !clip_span(rect.y, rect.height, height, top, bottom)) {
    return fail(kOutside);
  }
  return PixelRect{left, top, uint32_t(right - left), uint32_t(bottom - top)};
}

}  // namespace nw::platform
