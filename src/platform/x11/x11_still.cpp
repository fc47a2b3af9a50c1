#include "platform/x11/x11_still.h"

#include <X11/Xlib.h>
#include <cairo-xlib.h>
#include <gdk/gdkx.h>

#include <mutex>

#include "platform/main_thread.h"
#include "platform/x11/x11_grab.h"

namespace nw::platform::x11 {

namespace {

class ServerStill final : public HeldStill, public std::enable_shared_from_this<ServerStill> {
 public:
  ServerStill(Display* dpy, Pixmap pixmap, Visual* visual, uint32_t width, uint32_t height)
      : dpy_(dpy), pixmap_(pixmap), visual_(visual), width_(width), height_(height) {}
  // GDK's connection is the main thread's: the pixmap goes there, after any surface drawn from it.
  ~ServerStill() override {
    post_to_main([dpy = dpy_, pixmap = pixmap_] {
      XFreePixmap(dpy, pixmap);
      XFlush(dpy);
    });
  }
  ServerStill(const ServerStill&) = delete;
  ServerStill& operator=(const ServerStill&) = delete;

  uint32_t width() const override { return width_; }
  uint32_t height() const override { return height_; }
  // From the copy once there is one, else over a connection of the reading thread's own (a
  // pixmap is the server's, reachable by its id).
  Result<RgbaImage> read(uint32_t x, uint32_t y, uint32_t width, uint32_t height) const override {
    if (uint64_t(x) + width > width_ || uint64_t(y) + height > height_)
      return fail("the rectangle is outside the still");
    if (auto copied = copy()) return cut_rgba(*copied, x, y, width, height);
    return grab_pixmap_area(pixmap_, PixelRect{x, y, width, height});
  }
  void read_ahead() const override {
    {
      std::lock_guard lock(mutex_);
      if (copy_asked_) return;
      copy_asked_ = true;
    }
    run_on_worker(Pool::Capture, [self = shared_from_this()] { self->copy_whole(); });
  }
  cairo_surface_t* new_surface() const override {
    return cairo_xlib_surface_create(dpy_, pixmap_, visual_, int(width_), int(height_));
  }

 private:
  void copy_whole() const {
    auto whole = grab_pixmap_area(pixmap_, PixelRect{0, 0, width_, height_});
    if (!whole) return;  // reads go on asking the server
    std::lock_guard lock(mutex_);
    copy_ = std::make_shared<const RgbaImage>(std::move(whole).value());
  }
  // Nothing until the copy is made. A read does not wait for it: the capture worker runs one job
  // at a time, so a capture asked for after the copy finds it made.
  std::shared_ptr<const RgbaImage> copy() const {
    std::lock_guard lock(mutex_);
    return copy_;
  }

  Display* dpy_;
  Pixmap pixmap_;
  Visual* visual_;
  uint32_t width_;
  uint32_t height_;
  mutable std::mutex mutex_;
  mutable bool copy_asked_ = false;
  mutable std::shared_ptr<const RgbaImage> copy_;
};

}  // namespace
std::shared_ptr<const HeldStill> hold_root_still() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return nullptr;
  Display* dpy = gdk_x11_display_get_xdisplay(display);
  const Window root = DefaultRootWindow(dpy);
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(dpy, root, &attributes) || attributes.width <= 0 || attributes.height <= 0) return nullptr;
  gdk_x11_display_error_trap_push(display);
  const Pixmap pixmap =
      XCreatePixmap(dpy, root, unsigned(attributes.width), unsigned(attributes.height), unsigned(attributes.depth));
  // The windows' contents as shown, not the root's own background alone.
  XGCValues values{};
  values.subwindow_mode = IncludeInferiors;
  GC gc = XCreateGC(dpy, pixmap, GCSubwindowMode, &values);
  XCopyArea(dpy, root, pixmap, gc, 0, 0, unsigned(attributes.width), unsigned(attributes.height), 0, 0);
  XFreeGC(dpy, gc);
  // Copied before anything later on this connection (the overlay's map) and before another
  // connection reads the pixmap.
  if (gdk_x11_display_error_trap_pop(display) != 0) {
    XFreePixmap(dpy, pixmap);
    return nullptr;
  }
  return std::make_shared<ServerStill>(dpy, pixmap, attributes.visual, uint32_t(attributes.width),
                                       uint32_t(attributes.height));
}

}  // namespace nw::platform::x11
