#include "utils/file/file.h"

#include <glib.h>

#include <memory>

#include "utils/file/read_file.h"
#include "utils/file/vips_resample.h"

namespace nw::file {
namespace {

uint32_t truncate_to_side(float value) {
  // Saturating, like an unsigned cast should be; a side never drops to zero.
  if (!(value >= 1.0f)) return 1;
  if (value >= 4294967295.0f) return UINT32_MAX;
  return static_cast<uint32_t>(value);
}

std::string base64(const std::string& bytes) {
  g_autofree gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  return std::string(text);
}

}  // namespace

Result<void> check_picture_pixels(uint64_t width, uint64_t height) {
  if (width * height <= MAX_PICTURE_PIXELS) return {};
  return fail("the picture is " + std::to_string(width) + " x " + std::to_string(height) + " pixels, more than the " +
              std::to_string(MAX_PICTURE_PIXELS / 1'000'000) + " million a picture may have");
}

namespace {

ImageSize to_edge_of_box(ImageSize picture, ImageSize box) {
  auto w = static_cast<float>(picture.width);
  auto h = static_cast<float>(picture.height);
  if (picture.width > picture.height) {
    return {std::max<uint32_t>(box.width, 1), truncate_to_side(static_cast<float>(box.width) / w * h)};
  }
  return {truncate_to_side(static_cast<float>(box.height) / h * w), std::max<uint32_t>(box.height, 1)};
}

}  // namespace

ImageSize scaled_size(ImageSize picture, ImageSize box) {
  const ImageSize fitted = to_edge_of_box(picture, box);
  // Enlarging adds no detail, only bytes: a 450 x 300 capture brought to a 2048 box was a
  // 627 KB PNG that servers with a 100 kB body limit refused.
  if (fitted.width > picture.width || fitted.height > picture.height) return picture;
  return fitted;
}

Result<std::string> encode_image_to_base64(std::string_view path, uint32_t max_width, uint32_t max_height) {
  auto content = read_whole_file(path, MAX_PICTURE_BYTES);
  if (!content) return content.error();
  auto png = resample_to_png(*content, [&](ImageSize picture) {
    return scaled_size(picture, {max_width, max_height});
  });
  if (!png) return png.error();
  return base64(*png);
}

}  // namespace nw::file
