#include "screenshot/capture_screen.h"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <unistd.h>
#include <vips/vips.h>

#include <mutex>
#include <string>

namespace nw::screenshot {

namespace {

// zlib level 1: screenshots of interfaces compress well even at the fastest level.
constexpr int kPngCompression = 1;

bool start_vips() {
  static const bool started = [] { return VIPS_INIT("notewick") == 0; }();
  return started;
}

std::string vips_failure(const std::string& prefix) {
  std::string text = prefix + ": " + vips_error_buffer();
  vips_error_clear();
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// Encodes into the open temporary file `fd`.
Result<void> encode_png(const platform::RgbaImage& image, int fd) {
  VipsImage* picture = vips_image_new_from_memory(image.pixels.data(), image.pixels.size(), int(image.width),
                                                  int(image.height), 4, VIPS_FORMAT_UCHAR);
  if (!picture) return fail(vips_failure("cannot prepare the screenshot for encoding"));
  picture->Type = VIPS_INTERPRETATION_sRGB;
  VipsTarget* target = vips_target_new_to_descriptor(fd);
  int status = -1;
  if (target) {
    status = vips_pngsave_target(picture, target, "compression", kPngCompression, nullptr);
    if (status == 0) status = vips_target_end(target);
    g_object_unref(target);
  }
  g_object_unref(picture);
  if (status != 0) return fail(vips_failure("cannot write the screenshot"));
  return {};
}

}  // namespace

Result<void> write_png(const platform::RgbaImage& image, const std::filesystem::path& path) {
  if (!start_vips()) return fail("cannot start the image library");
  if (image.width == 0 || image.height == 0 || image.pixels.size() != size_t(image.width) * image.height * 4) {
    return fail("cannot write the screenshot: the image is empty or malformed");
  }
  // A hidden name without the .png ending, so folder listings never show the partial file.
  std::string temporary = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
  const int fd = g_mkstemp_full(temporary.data(), O_WRONLY | O_CLOEXEC, 0644);
  if (fd < 0)
    return fail("cannot create the screenshot file in " + path.parent_path().string() + ": " + g_strerror(errno));
  auto written = encode_png(image, fd);
  if (close(fd) != 0 && written) written = fail(std::string("cannot write the screenshot: ") + g_strerror(errno));
  std::error_code error;
  if (written) std::filesystem::rename(temporary, path, error);
  if (!written || error) {
    g_unlink(temporary.c_str());
    if (written) return fail("cannot save the screenshot as " + path.string() + ": " + error.message());
  }
  return written;
}

Result<bool> capture_screen(const SelectionCoords& coords, const std::filesystem::path& path) {
  const auto rect = capture_rect_from(coords);
  if (rect.width == 0 || rect.height == 0) return false;
  auto image = platform::capture_main_display_rect(rect);
  if (!image) return image.error();
  auto written = write_png(*image, path);
  if (!written) return written.error();
  return true;
}

}  // namespace nw::screenshot
