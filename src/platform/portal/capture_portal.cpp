// Screen capture on Wayland through org.freedesktop.portal.Screenshot. The portal takes the
// still of every output without asking the user (interactive=false) where the desktop allows it;
// the selection is then cut from that still, because after the overlay opens the screen shows
// the overlay.
#include "platform/portal/capture_portal.h"

#include <gdk/gdk.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/app.h"
#include "platform/gtk/main_monitor.h"
#include "platform/main_thread.h"
#include "platform/portal/portal_request.h"
#include "platform/portal/still_area.h"

namespace nw::platform::portal {

namespace {

// The desktop may ask the user first; a still is no use after this long.
constexpr std::chrono::seconds kScreenshotLimit{30};

// Guards the pointer, not the pixels: the image is const, so whoever holds a copy of the pointer
// can read it without the lock.
std::mutex g_still_mutex;
std::shared_ptr<const RgbaImage> g_still_image;

// Returns a shared copy, so a still that is replaced or cleared meanwhile stays alive until its
// last user lets go.
std::shared_ptr<const RgbaImage> still_image() {
  std::lock_guard lock(g_still_mutex);
  return g_still_image;
}

// Takes the portal's non-zero response codes: 1 is the user's own cancelling, and every other
// value gets the advice about permissions.
std::string refusal_text(uint32_t code) {
  if (code == 1) return "the screenshot was cancelled at the desktop's prompt: take it again and allow it";
  return "the desktop refused the screenshot: allow Notewick to take screenshots (the Screenshot permission in "
         "the desktop's privacy or application settings), then try again";
}

Error capture_failure(const Error& reason) {
  if (reason.kind == ErrorKind::PortalMissing) {
    return with_message(
        "the desktop offers no screenshot portal: install xdg-desktop-portal and the portal back end of this "
        "desktop (xdg-desktop-portal-gnome, -kde or -wlr), then log in again",
        reason);
  }
  return with_context("cannot take a screenshot: ", reason);
}

// The token becomes part of the request's object path, which ties the later Response signal to
// this call. The empty first string means no parent window. g_variant_new ends the builder, so it
// needs no clearing.
GVariant* screenshot_parameters(const std::string& token) {
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_variant_builder_add(&options, "{sv}", "interactive", g_variant_new_boolean(FALSE));
  return g_variant_new("(sa{sv})", "", &options);
}

Result<RgbaImage> read_rgba(const char* file) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GdkPixbuf) loaded = gdk_pixbuf_new_from_file(file, &error);
  if (!loaded) return fail(std::string("cannot read the desktop's screenshot: ") + error->message);
  // Gives every picture four channels: an RGB pixel (200, 1, 0) becomes (200, 1, 0, 255), while
  // existing alpha is kept. The row copies below count on 4 bytes a pixel.
  g_autoptr(GdkPixbuf) pixbuf = gdk_pixbuf_add_alpha(loaded, FALSE, 0, 0, 0);
  if (!pixbuf || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8) return fail("the desktop's screenshot is not 8-bit");
  RgbaImage image{uint32_t(gdk_pixbuf_get_width(pixbuf)), uint32_t(gdk_pixbuf_get_height(pixbuf)), {}};
  image.pixels.resize(size_t(image.width) * image.height * 4);
  const guchar* rows = gdk_pixbuf_read_pixels(pixbuf);
  // Rows in a pixbuf may be padded, and the last one may lack its padding. Copying width * 4 bytes
  // from each row start yields the packed rows RgbaImage promises and stays within the buffer.
  const size_t stride = size_t(gdk_pixbuf_get_rowstride(pixbuf));
  for (uint32_t y = 0; y < image.height; ++y) {
    std::memcpy(image.pixels.data() + size_t(y) * image.width * 4, rows + y * stride, size_t(image.width) * 4);
  }
  return image;
}

// Every output, in logical pixels: what the overlay covers (a window on each) and the portal's
// still shows.
Result<CaptureSource> query_monitors() {
  auto monitors = monitor_geometries();
  if (!monitors) return monitors.error();
  CaptureSource source = covered_area(*monitors);
  // Every Wayland compositor composites; the selection is cut from the still all the same.
  source.composited = true;
  return source;
}

Result<RgbaImage> cut_rect(const RgbaImage& still, const CaptureSource& source, const CaptureRect& rect) {
  // cut_rgba copies rows without checking the buffer, so the size has to fit first: a 2 by 3 still
  // needs exactly 24 bytes.
  if (still.pixels.size() != size_t(still.width) * still.height * 4) return fail("the still image is malformed");
  // A negative size would wrap to a huge unsigned number (-1 to 4294967295), so it is raised to 0
  // first. Both sizes go to still_area because a scaled desktop's still can hold more pixels than
  // the monitor has logical ones, such as 3840 for 1920.
  const Size logical{uint32_t(std::max(source.monitor.width, 0)), uint32_t(std::max(source.monitor.height, 0))};
  auto area = still_area(rect, logical, Size{still.width, still.height});
  if (!area) return area.error();
  return cut_rgba(still, area->x, area->y, area->width, area->height);
}

}  // namespace

bool is_portal_temporary(const std::filesystem::path& file, std::string_view tmp_dir, std::string_view runtime_dir) {
  const std::filesystem::path folder = file.lexically_normal().parent_path();
  // Compares whole path components, not text prefixes. With root /run/user/1000, the folder
  // /run/user/1000/doc gives "doc" and counts as inside; /run/user/10001 gives "../10001" and does
  // not. An empty root matches nothing.
  const auto inside = [&folder](std::string_view root) {
    if (root.empty()) return false;
    const auto relative = folder.lexically_relative(std::filesystem::path(root).lexically_normal());
    return !relative.empty() && *relative.begin() != "..";
  };
  return folder == "/tmp" || folder == "/var/tmp" || inside(tmp_dir) || inside(runtime_dir);
}

Result<RgbaImage> capture_main_display() {
  auto bus = session_bus();
  if (!bus) return bus.error();
  auto response = request_and_wait(*bus, "org.freedesktop.portal.Screenshot", "Screenshot", screenshot_parameters,
                                   kScreenshotLimit);
  if (!response) return capture_failure(response.error());
  if (response->code != 0) return fail(ErrorKind::Refused, refusal_text(response->code));
  const char* uri = nullptr;
  if (!g_variant_lookup(response->results.get(), "uri", "&s", &uri))
    return fail("the desktop's screenshot portal answered without a picture");
  g_autoptr(GError) error = nullptr;
  g_autofree char* file = g_filename_from_uri(uri, nullptr, &error);
  if (!file) return fail(std::string("the desktop's screenshot is not a local file: ") + error->message);
  auto image = read_rgba(file);
  // The portal's temporary copy may be readable by anyone; it must not outlive our reading it.
  if (is_portal_temporary(file, g_get_tmp_dir(), g_get_user_runtime_dir())) g_unlink(file);
  return image;
}

Result<CaptureSource> capture_source() {
  auto source = query_monitors();
  if (!source) return source;
  source->still = still_image();
  // The still has the output's own pixels: at a fractional scale not the monitor's whole one.
  if (source->still && source->monitor.width > 0)
    source->pixel_scale = double(source->still->width) / double(source->monitor.width);
  return source;
}

Result<RgbaImage> capture_rect(const CaptureSource& source, const CaptureRect& rect) {
  if (source.still) return cut_rect(*source.still, source, rect);
  // Without the overlay's still, a fresh one from the portal.
  auto fresh = capture_main_display();
  if (!fresh) return fresh.error();
  return cut_rect(*fresh, source, rect);
}

Result<RgbaImage> capture_main_display_rect(const CaptureRect& rect) {
  // Only the monitor query and the pick-up of the still go to the main thread. Cutting, and a
  // portal wait of up to 30 seconds, stay on the calling thread, so a worker does not hold up the
  // event loop.
  auto source = run_on_main<Result<CaptureSource>>([] { return capture_source(); });
  if (!source) return source.error();
  return portal::capture_rect(*source, rect);
}

// A null image clears the still, after which captures ask the portal for a fresh one.
void capture_set_still_image(std::shared_ptr<const RgbaImage> image) {
  std::lock_guard lock(g_still_mutex);
  g_still_image = std::move(image);
}

}  // namespace nw::platform::portal
