#include "platform/x11/x11_grab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/memory_pages.h"
#include "core/owned.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_pixels.h"

namespace nw::platform {

namespace {

// Shared memory only works when the server runs on this machine.
bool is_local_display(Display* display) {
  const std::string_view name = DisplayString(display);
  const auto colon = name.rfind(':');
  if (colon == std::string_view::npos) return false;
  const auto host = name.substr(0, colon);
  return host.empty() || host == "unix" || host.find('/') != std::string_view::npos;
}

ZPixmapLayout layout_of(const XImage& image) {
  return ZPixmapLayout{uint32_t(image.width),
                       uint32_t(image.height),
                       uint32_t(image.bytes_per_line),
                       uint32_t(image.bits_per_pixel),
                       image.byte_order == MSBFirst,
                       image.red_mask,
                       image.green_mask,
                       image.blue_mask};
}

// The image of a pixmap comes without the colour masks, which only a window's visual gives: a
// pixmap of the root window's depth has the root's.
Result<RgbaImage> convert(XImage& image, const Visual* visual) {
  if (image.format != ZPixmap) return fail("unsupported screen format: not a ZPixmap image");
  if (image.red_mask == 0 && image.green_mask == 0 && image.blue_mask == 0) {
    image.red_mask = visual->red_mask;
    image.green_mask = visual->green_mask;
    image.blue_mask = visual->blue_mask;
  }
  return rgba_from_zpixmap(reinterpret_cast<const uint8_t*>(image.data), layout_of(image));
}

struct Target {
  Display* display;
  Drawable drawable;  // the root window or a pixmap of its depth
  Visual* visual;
  int depth;
};

// One XShmGetImage into a segment made for this capture. Returns nothing when shared memory
// cannot be used here, so the caller falls back to XGetImage.
std::optional<Result<RgbaImage>> grab_with_shm(const Target& t, const PixelRect& area) {
  if (!is_local_display(t.display) || !XShmQueryExtension(t.display)) return std::nullopt;
  XShmSegmentInfo info{};
  XImage* image =
      XShmCreateImage(t.display, t.visual, unsigned(t.depth), ZPixmap, nullptr, &info, area.width, area.height);
  if (!image) return std::nullopt;
  const size_t bytes = size_t(image->bytes_per_line) * size_t(image->height);
  info.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (info.shmid < 0) {
    XDestroyImage(image);
    return std::nullopt;
  }
  info.shmaddr = image->data = static_cast<char*>(shmat(info.shmid, nullptr, 0));
  info.readOnly = False;
  std::optional<Result<RgbaImage>> result;
  if (info.shmaddr != reinterpret_cast<char*>(-1)) {  // NOLINT(performance-no-int-to-ptr): shmat's failure value
    x11::reset_x_error();
    const bool attached = XShmAttach(t.display, &info) && (XSync(t.display, False), x11::last_x_error() == 0);
    if (attached && XShmGetImage(t.display, t.drawable, image, int(area.x), int(area.y), AllPlanes)) {
      populate_for_reading(info.shmaddr, bytes);
      result = convert(*image, t.visual);
    }
    if (attached) XShmDetach(t.display, &info);
    XSync(t.display, False);
    shmdt(info.shmaddr);
  }
  shmctl(info.shmid, IPC_RMID, nullptr);
  image->data = nullptr;
  XDestroyImage(image);
  return result;
}

Result<RgbaImage> grab_with_get_image(const Target& t, const PixelRect& area) {
  XImage* image =
      XGetImage(t.display, t.drawable, int(area.x), int(area.y), area.width, area.height, AllPlanes, ZPixmap);
  if (!image) return fail("the X server returned no image for the selected area");
  auto result = convert(*image, t.visual);
  XDestroyImage(image);
  return result;
}

// Reads `area` of `drawable` (the root window when None), clipped to the root window.
Result<RgbaImage> grab_area(Drawable drawable, const PixelRect& area) {
  auto display = x11::open_private_display();
  if (!display) return display.error();
  Display* dpy = display->get();
  const Window root = DefaultRootWindow(dpy);
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(dpy, root, &attributes)) return fail("cannot read the root window of the X server");
  if (attributes.visual->c_class != TrueColor && attributes.visual->c_class != DirectColor) {
    return fail("unsupported screen format: the screen does not use a true-colour visual");
  }
  auto clipped = clip_to_area(area, uint32_t(attributes.width), uint32_t(attributes.height));
  if (!clipped) return clipped.error();
  const Target target{dpy, drawable == None ? root : drawable, attributes.visual, attributes.depth};
  if (auto shm = grab_with_shm(target, *clipped)) return std::move(*shm);
  return grab_with_get_image(target, *clipped);
}

}  // namespace

Result<RgbaImage> grab_root_area(const PixelRect& area) { return grab_area(None, area); }

Result<RgbaImage> grab_pixmap_area(unsigned long pixmap, const PixelRect& area) { return grab_area(pixmap, area); }

}  // namespace nw::platform
