#include "platform/x11/x11_uncover.h"

#include <X11/extensions/Xdamage.h>
#include <gdk/gdkx.h>
#include <poll.h>

#include <algorithm>
#include <set>
#include <thread>

#include "platform/x11/x11_grab.h"

namespace nw::platform::x11 {

namespace {

using Clock = std::chrono::steady_clock;

// Windows deeper than a frame's client and its children rarely draw on their own; a desktop with
// hundreds of windows under ours should not cost hundreds of round trips.
constexpr int kMaxDepth = 3;
constexpr size_t kMaxWatched = 128;

struct Box {
  int x, y, width, height;
  bool overlaps(const Box& other) const {
    return x < other.x + other.width && other.x < x + width && y < other.y + other.height && other.y < y + height;
  }
};

Window top_level_of(Display* dpy, Window window) {
  Window root = None, parent = None, *children = nullptr;
  unsigned count = 0;
  while (XQueryTree(dpy, window, &root, &parent, &children, &count)) {
    if (children) XFree(children);
    if (parent == None || parent == root) return window;
    window = parent;
  }
  return None;
}

// A viewable, drawable window overlapping `area` (root coordinates); its box in root coordinates.
bool visible_box(Display* dpy, Window window, const Box& area, Box& box) {
  XWindowAttributes a{};
  if (!XGetWindowAttributes(dpy, window, &a) || a.map_state != IsViewable || a.c_class == InputOnly) return false;
  Window child = None;
  int x = 0, y = 0;
  if (!XTranslateCoordinates(dpy, window, a.root, 0, 0, &x, &y, &child)) return false;
  box = Box{x, y, a.width + 2 * a.border_width, a.height + 2 * a.border_width};
  return box.overlaps(area);
}

void watch_window(UncoverWatch& watch, Window window) {
  Display* dpy = watch.display.get();
  XWindowAttributes a{};
  if (!XGetWindowAttributes(dpy, window, &a)) return;
  // Our own mask on another client's window: Expose is shared by every client that asks.
  XSelectInput(dpy, window, a.your_event_mask | ExposureMask);
  XDamageCreate(dpy, window, XDamageReportNonEmpty);
  watch.below.push_back(window);
}

void watch_tree(UncoverWatch& watch, Window window, const Box& area, int depth) {
  Box box{};
  if (watch.below.size() >= kMaxWatched || !visible_box(watch.display.get(), window, area, box)) return;
  watch_window(watch, window);
  if (depth >= kMaxDepth) return;
  Window root = None, parent = None, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(watch.display.get(), window, &root, &parent, &children, &count)) return;
  for (unsigned i = 0; i < count; ++i) watch_tree(watch, children[i], area, depth + 1);
  if (children) XFree(children);
}

struct Progress {
  bool frame_gone = false;
  std::set<Window> exposed;  // asked to repaint by the server
  std::set<Window> waiting;  // exposed and not drawn since
  Clock::time_point last_drawing{};
};

void read_events(UncoverWatch& watch, Progress& progress) {
  Display* dpy = watch.display.get();
  while (XPending(dpy)) {
    XEvent event;
    XNextEvent(dpy, &event);
    if (event.type == UnmapNotify && event.xunmap.window == watch.frame) progress.frame_gone = true;
    if (event.type == DestroyNotify && event.xdestroywindow.window == watch.frame) progress.frame_gone = true;
    if (event.type == Expose) {
      progress.exposed.insert(event.xexpose.window);
      progress.waiting.insert(event.xexpose.window);
    }
    if (event.type == watch.damage_event + XDamageNotify) {
      const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(event);
      // Only the exposed windows' drawing counts: a window that animates all the time would
      // otherwise never let the screen be quiet.
      if (progress.exposed.contains(damage.drawable)) {
        progress.waiting.erase(damage.drawable);
        progress.last_drawing = Clock::now();
      }
      XDamageSubtract(dpy, damage.damage, None, None);  // report the next drawing too
    }
  }
  XFlush(dpy);
}

bool settled(const Progress& progress, std::chrono::milliseconds quiet) {
  if (!progress.frame_gone) return false;
  if (progress.exposed.empty()) return true;
  return progress.waiting.empty() && Clock::now() - progress.last_drawing >= quiet;
}

}  // namespace

UncoverWatch watch_uncovering(Window xid) {
  UncoverWatch watch;
  auto display = open_private_display();
  if (!display) return watch;
  Display* dpy = display->get();
  int error_base = 0;
  if (!XDamageQueryExtension(dpy, &watch.damage_event, &error_base)) return watch;
  watch.frame = top_level_of(dpy, xid);
  Box frame{};
  const Box everywhere{INT32_MIN / 2, INT32_MIN / 2, INT32_MAX, INT32_MAX};
  if (watch.frame == None || !visible_box(dpy, watch.frame, everywhere, frame)) return watch;
  watch.display = std::move(*display);
  XSelectInput(dpy, watch.frame, StructureNotifyMask);
  // Children come bottom to top: those before the frame lie under it.
  Window root = None, parent = None, *children = nullptr;
  unsigned count = 0;
  if (XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count && children[i] != watch.frame; ++i) watch_tree(watch, children[i], frame, 1);
    if (children) XFree(children);
  }
  XSync(dpy, False);
  // Drawing already under way before the hide says nothing about the repaint.
  while (XPending(dpy)) {
    XEvent event;
    XNextEvent(dpy, &event);
  }
  return watch;
}

UncoverWatch watch_uncovering(GdkWindow* window) {
  if (!GDK_IS_X11_WINDOW(window)) return UncoverWatch{};
  return watch_uncovering(gdk_x11_window_get_xid(window));
}

void wait_until_uncovered(UncoverWatch& watch, std::chrono::milliseconds quiet, std::chrono::milliseconds limit) {
  if (!watch.display) return;
  Display* dpy = watch.display.get();
  const auto end = Clock::now() + limit;
  Progress progress;
  pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
  bool synced_after_unmap = false;
  while (Clock::now() < end) {
    read_events(watch, progress);
    if (progress.frame_gone && !synced_after_unmap) {
      // Every Expose the unmap caused was queued before the reply to this.
      XSync(dpy, False);
      synced_after_unmap = true;
      continue;
    }
    if (settled(progress, quiet)) return;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    poll(&fd, 1, int(std::clamp<long long>(left, 0, quiet.count())) + 1);
  }
}

std::optional<RecomposeWatch> watch_recomposing(Window xid) {
  auto display = open_private_display();
  if (!display) return std::nullopt;
  Display* dpy = display->get();
  const Window frame = top_level_of(dpy, xid);
  Box box{};
  const Box everywhere{INT32_MIN / 2, INT32_MIN / 2, INT32_MAX, INT32_MAX};
  if (frame == None || !visible_box(dpy, frame, everywhere, box)) return std::nullopt;
  XWindowAttributes root{};
  if (!XGetWindowAttributes(dpy, DefaultRootWindow(dpy), &root)) return std::nullopt;
  auto clipped = clip_to_area(PixelRect{box.x, box.y, uint32_t(box.width), uint32_t(box.height)}, uint32_t(root.width),
                              uint32_t(root.height));
  if (!clipped) return std::nullopt;
  auto before = grab_root_area(*clipped);
  if (!before) return std::nullopt;
  return RecomposeWatch{*clipped, std::move(before).value()};
}

std::optional<RecomposeWatch> watch_recomposing(GdkWindow* window) {
  if (!GDK_IS_X11_WINDOW(window)) return std::nullopt;
  return watch_recomposing(gdk_x11_window_get_xid(window));
}

void wait_until_recomposed(const RecomposeWatch& watch, std::chrono::milliseconds quiet,
                           std::chrono::milliseconds limit) {
  // A few times a frame: each look reads only the frame's area.
  constexpr std::chrono::milliseconds kInterval{4};
  const auto end = Clock::now() + limit;
  std::optional<RgbaImage> last;
  auto unchanged_since = Clock::now();
  while (Clock::now() < end) {
    auto now_shown = grab_root_area(watch.frame);
    if (!now_shown) return;
    const auto now = Clock::now();
    if (now_shown->pixels == watch.before.pixels) {
      last.reset();  // still the window (or shown again by a late frame)
    } else if (!last || now_shown->pixels != last->pixels) {
      last = std::move(now_shown).value();
      unchanged_since = now;
    } else if (now - unchanged_since >= quiet) {
      return;
    }
    std::this_thread::sleep_for(kInterval);
  }
}

}  // namespace nw::platform::x11
