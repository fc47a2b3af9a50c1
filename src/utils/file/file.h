#pragma once
// Reading a saved screenshot back as a scaled PNG in Base64.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"

namespace nw::file {

struct ImageSize {
  uint32_t width = 0;
  uint32_t height = 0;
  bool operator==(const ImageSize&) const = default;
};

// The largest picture file read whole; the asset scheme serves no larger one either.
inline constexpr size_t MAX_PICTURE_BYTES = size_t(256) << 20;

// The most pixels a picture may have to be decoded at all, read from its header before any
// pixel: far above any screen (8K is 33 million), far below what a small file can claim.
inline constexpr uint64_t MAX_PICTURE_PIXELS = 40'000'000;

// Fails, naming the size, for a picture of more than MAX_PICTURE_PIXELS.
Result<void> check_picture_pixels(uint64_t width, uint64_t height);

// The size that brings a width x height picture to the edge of the box, aspect kept:
// single-precision, division first, truncated; a side never drops below one pixel. The box
// only shrinks: a picture that would be enlarged keeps its own size.
ImageSize scaled_size(ImageSize picture, ImageSize box);

// The picture in `path` resampled (Lanczos3) to touch the edge of the box
// max_width x max_height (a smaller one at its own size, pixels as they are), encoded as
// PNG, as padded standard Base64.
Result<std::string> encode_image_to_base64(std::string_view path, uint32_t max_width, uint32_t max_height);

}  // namespace nw::file
