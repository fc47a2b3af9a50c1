#include "platform/portal/still_area.h"

#include <algorithm>
#include <cmath>

namespace nw::platform::portal {

namespace {

// One axis: [start, start + length) in logical pixels to device pixels within [0, limit).
std::pair<uint32_t, uint32_t> scaled_span(int64_t start, int64_t length, double scale, uint32_t limit) {
  const auto edge = [&](int64_t logical) {
    return std::clamp<int64_t>(std::llround(double(logical) * scale), 0, int64_t(limit));
  };
  const int64_t from = edge(start);
  const int64_t to = edge(start + length);
  return {uint32_t(from), uint32_t(std::max<int64_t>(to - from, 0))};
}

}  // namespace

CaptureSource covered_area(const std::vector<MonitorGeometry>& monitors) {
  CaptureSource source;
  if (monitors.empty()) return source;
  int32_t left = monitors.front().x, top = monitors.front().y;
  int32_t right = left, bottom = top, scale = 1;
  for (const MonitorGeometry& m : monitors) {
    left = std::min(left, m.x);
    top = std::min(top, m.y);
    right = std::max(right, m.x + m.width);
    bottom = std::max(bottom, m.y + m.height);
    scale = std::max(scale, m.scale);
  }
  source.monitor = MonitorGeometry{left, top, right - left, bottom - top, scale};
  for (MonitorGeometry m : monitors) {
    m.x -= left;
    m.y -= top;
    source.monitors.push_back(m);
  }
  return source;
}

Result<StillArea> still_area(const CaptureRect& rect, Size logical, Size still) {
  if (logical.width == 0 || logical.height == 0 || still.width == 0 || still.height == 0)
    return fail("the display has no area");
  const auto [x, width] = scaled_span(rect.left, rect.width, double(still.width) / double(logical.width), still.width);
  const auto [y, height] =
      scaled_span(rect.top, rect.height, double(still.height) / double(logical.height), still.height);
  if (width == 0 || height == 0) return fail("the selected area is outside the display");
  return StillArea{x, y, width, height};
}

}  // namespace nw::platform::portal
