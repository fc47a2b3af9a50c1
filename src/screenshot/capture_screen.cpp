#include "screenshot/capture_screen.h"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "utils/file/png_scale.h"
#include "utils/file/png_strips.h"

namespace nw::screenshot {

namespace {

// zlib level 1: screenshots of interfaces compress well even at the fastest level.
constexpr int kPngCompression = 1;

// Encodes into the open temporary file `fd`, on every core: the encode is most of a capture's time.
Result<void> encode_to_file(const platform::RgbaImage& image, double scale, int fd) {
  // The scale lets a comparison with the page's rendering use the page's own (CSS) pixels.
  const file::PngText text{file::kScaleKeyword, scale_text(scale)};
  auto written = file::write_rgba_png(fd, {image.pixels.data(), image.width, image.height}, kPngCompression, {&text, 1},
                                      file::png_strips_for_this_machine());
  if (!written) return with_context("cannot write the screenshot: ", written.error());
  return {};
}

}  // namespace

std::string scale_text(double scale) {
  // At most three decimals, none for a whole scale, in the C locale whatever the user's.
  char text[G_ASCII_DTOSTR_BUF_SIZE];
  g_ascii_formatd(text, sizeof text, "%.3g", scale);
  return text;
}

Result<void> write_png(const platform::RgbaImage& image, const std::filesystem::path& path, double scale) {
  if (image.width == 0 || image.height == 0 || image.pixels.size() != size_t(image.width) * image.height * 4) {
    return fail("cannot write the screenshot: the image is empty or malformed");
  }
  // A hidden name without the .png ending, so folder listings never show the partial file.
  std::string hidden_name = ".";
  hidden_name.append(path.filename().string()).append(".XXXXXX");
  std::string temporary = (path.parent_path() / hidden_name).string();
  const int fd = g_mkstemp_full(temporary.data(), O_WRONLY | O_CLOEXEC, 0644);
  if (fd < 0)
    return fail("cannot create the screenshot file in " + path.parent_path().string() + ": " + g_strerror(errno));
  auto written = encode_to_file(image, scale, fd);
  if (close(fd) != 0 && written) written = fail(std::string("cannot write the screenshot: ") + g_strerror(errno));
  std::error_code error;
  if (written) std::filesystem::rename(temporary, path, error);
  if (!written || error) {
    g_unlink(temporary.c_str());
    if (written) return fail("cannot save the screenshot as " + path.string() + ": " + error.message());
  }
  return written;
}

namespace {

Result<bool> write_capture(const SelectionCoords& coords, const std::filesystem::path& path,
                           const std::function<Result<platform::RgbaImage>(const platform::CaptureRect&)>& grab,
                           double scale) {
  const auto rect = capture_rect_from(coords);
  if (rect.width == 0 || rect.height == 0) return false;
  auto image = grab(rect);
  if (!image) return image.error();
  auto written = write_png(*image, path, scale);
  if (!written) return written.error();
  return true;
}

}  // namespace

Result<bool> capture_screen(const SelectionCoords& coords, const std::filesystem::path& path) {
  return write_capture(coords, path, platform::capture_main_display_rect, 1);
}

Result<bool> capture_screen(const platform::CaptureSource& source, const SelectionCoords& coords,
                            const std::filesystem::path& path) {
  return write_capture(
      coords, path, [&source](const platform::CaptureRect& rect) { return platform::capture_rect(source, rect); },
      platform::capture_scale(source));
}

Result<bool> capture_screen_settled(const platform::CaptureSource& source, const SelectionCoords& coords,
                                    const std::filesystem::path& path, const SettleTimes& settle) {
  const RectGrab grab = [&source](const platform::CaptureRect& rect) { return platform::capture_rect(source, rect); };
  return write_capture(
      coords, path,
      [&grab, &settle](const platform::CaptureRect& rect) { return grab_when_settled(grab, rect, settle); },
      platform::capture_scale(source));
}

}  // namespace nw::screenshot
