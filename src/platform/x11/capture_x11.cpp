// Screen capture on X11: the overlay covers the root window (every monitor), whose pixels are read.
#include "platform/x11/capture_x11.h"

#include <gdk/gdk.h>

#include <algorithm>
#include <mutex>

#include "platform/app.h"
#include "platform/main_thread.h"
#include "platform/x11/screen_x11.h"
#include "platform/x11/x11_grab.h"
#include "platform/x11/x11_region.h"

namespace nw::platform::x11 {

namespace {

std::mutex g_still_mutex;
std::shared_ptr<const RgbaImage> g_still_image;
std::shared_ptr<const HeldStill> g_held_still;

std::shared_ptr<const RgbaImage> still_image() {
  std::lock_guard lock(g_still_mutex);
  return g_still_image;
}

std::shared_ptr<const HeldStill> held_still() {
  std::lock_guard lock(g_still_mutex);
  return g_held_still;
}

// The root window, in points, as the overlay covers it.
Result<MonitorGeometry> query_main_monitor() {
  auto layout = query_screen_layout();
  if (!layout) return layout.error();
  return layout->area;
}

// The still image shows the whole root window, so root pixels index it directly.
Result<RgbaImage> cut_from_still(const RgbaImage& still, const PixelRect& area) {
  if (still.pixels.size() != size_t(still.width) * still.height * 4) return fail("the still image is malformed");
  auto clipped = clip_to_area(area, still.width, still.height);
  if (!clipped) return clipped.error();
  return cut_rgba(still, uint32_t(clipped->x), uint32_t(clipped->y), clipped->width, clipped->height);
}

Result<RgbaImage> cut_from_held(const HeldStill& still, const PixelRect& area) {
  auto clipped = clip_to_area(area, still.width(), still.height());
  if (!clipped) return clipped.error();
  return still.read(uint32_t(clipped->x), uint32_t(clipped->y), clipped->width, clipped->height);
}

PixelRect on_root(const PixelRect& area, const MonitorGeometry& monitor) {
  const int64_t scale = std::max(monitor.scale, 1);
  return PixelRect{area.x + monitor.x * scale, area.y + monitor.y * scale, area.width, area.height};
}

}  // namespace

Result<CaptureSource> capture_source() {
  auto layout = query_screen_layout();
  if (!layout) return layout.error();
  return CaptureSource{layout->area, std::move(layout->monitors), screen_is_composited(), still_image(), held_still()};
}

Result<RgbaImage> capture_rect(const CaptureSource& source, const CaptureRect& rect) {
  auto area = monitor_pixel_rect(rect, source.monitor);
  if (!area) return area.error();
  if (source.held) return cut_from_held(*source.held, *area);
  if (source.still) return cut_from_still(*source.still, *area);
  return grab_root_area(on_root(*area, source.monitor));
}

Result<RgbaImage> capture_main_display_rect(const CaptureRect& rect) {
  auto source = run_on_main<Result<CaptureSource>>([] { return capture_source(); });
  if (!source) return source.error();
  return x11::capture_rect(*source, rect);
}

bool screen_is_composited() {
  return run_on_main<bool>([] {
    GdkScreen* screen = gdk_screen_get_default();
    return screen != nullptr && gdk_screen_is_composited(screen);
  });
}

Result<RgbaImage> capture_main_display() {
  auto monitor = run_on_main<Result<MonitorGeometry>>([] { return query_main_monitor(); });
  if (!monitor) return monitor.error();
  const int64_t scale = std::max(monitor->scale, 1);
  const PixelRect whole{0, 0, uint32_t(monitor->width * scale), uint32_t(monitor->height * scale)};
  if (whole.width == 0 || whole.height == 0) return fail("the main display has no area");
  return grab_root_area(on_root(whole, *monitor));
}

void capture_set_still_image(std::shared_ptr<const RgbaImage> image) {
  std::lock_guard lock(g_still_mutex);
  g_still_image = std::move(image);
}

void capture_set_held_still(std::shared_ptr<const HeldStill> still) {
  std::shared_ptr<const HeldStill> old;
  std::lock_guard lock(g_still_mutex);
  old = std::exchange(g_held_still, std::move(still));
}

}  // namespace nw::platform::x11
