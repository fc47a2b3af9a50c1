/*
 * Cuts a box out of an open picture and returns it as PNG bytes in memory. The crop first goes
 * through picture_header_size, which also starts libvips, so that call must stay ahead of the
 * other libvips calls. The picture is then opened a second time for its pixels.
 */
#include "utils/file/picture_crop.h"

#include <algorithm>

#include "core/owned.h"
#include "utils/file/vips_support.h"

G_DEFINE_AUTOPTR_CLEANUP_FUNC(VipsSource, g_object_unref)

namespace nw::file {
namespace {

// Crops are small and made again on every preview load: a light zlib level.
constexpr int kCropCompression = 3;

}  // namespace

Result<ImageSize> picture_header_size(int fd) {
  if (!start_vips()) return vips_failure("cannot start the image library");
  g_autoptr(VipsSource) source = vips_source_new_from_descriptor(fd);
  if (source == nullptr) return vips_failure("cannot read the screenshot");
  g_autoptr(VipsImage) header = vips_image_new_from_source(source, "", nullptr);
  if (header == nullptr) return vips_failure("cannot read the screenshot");
  return ImageSize{uint32_t(vips_image_get_width(header)), uint32_t(vips_image_get_height(header))};
}

Result<std::string> picture_crop_png(int fd, int x, int y, int width, int height) {
  auto size = picture_header_size(fd);
  if (!size) return size.error();
  // Judged on the header's size, before any pixels are decoded.
  if (auto bounded = check_picture_pixels(size->width, size->height); !bounded) return bounded.error();
  const int picture_width = int(size->width);
  const int picture_height = int(size->height);
  const int left = std::clamp(x, 0, picture_width);
  const int top = std::clamp(y, 0, picture_height);
  // Both edges are clamped, not the width: in a picture 100 wide, x -10 with width 30 gives left 0
  // and right 20, a crop 20 wide. A negative width counts as 0 and ends in the failure below.
  const int right = std::clamp(x + std::max(width, 0), 0, picture_width);
  const int bottom = std::clamp(y + std::max(height, 0), 0, picture_height);
  if (right <= left || bottom <= top) return fail(ErrorKind::InvalidRequest, "the box is outside the picture");
  // The source reads its own duplicate of the descriptor, from the start of the file.
  g_autoptr(VipsSource) source = vips_source_new_from_descriptor(fd);
  if (source == nullptr) return vips_failure("cannot read the screenshot");
  g_autoptr(VipsImage) picture = vips_image_new_from_source(source, "", "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
  if (picture == nullptr) return vips_failure("cannot read the screenshot");
  g_autoptr(VipsImage) part = nullptr;
  // libvips evaluates lazily: this only describes the region, and the pixels are decoded while
  // encode_png pulls them, so a damaged picture can still fail there.
  if (vips_extract_area(picture, &part, left, top, right - left, bottom - top, nullptr) != 0)
    return vips_failure("cannot cut the picture");
  g_autoptr(VipsTarget) target = vips_target_new_to_memory();
  if (auto encoded = encode_png(part, target, kCropCompression, "cannot cut the picture"); !encoded) {
    return encoded.error();
  }
  return target_bytes(target);
}

}  // namespace nw::file
