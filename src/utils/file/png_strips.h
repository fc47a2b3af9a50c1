#pragma once
// PNG encoding of an 8-bit RGBA picture with its rows deflated in horizontal strips, one strip per
// core. libpng and libvips deflate a picture on one thread; a screenshot is large enough that its
// compression is most of a capture's time. Each strip is a raw deflate stream ended by a sync flush
// (the last one finished), so their concatenation is one valid zlib stream: the strips only lose
// the back-references across their borders.
#include <cstdint>
#include <span>
#include <string>

#include "core/result.h"

namespace nw::file {

struct PngText {
  std::string keyword;
  std::string text;
};

struct RgbaPixels {
  const uint8_t* data = nullptr;  // width * height * 4 bytes, rows top to bottom, no padding
  uint32_t width = 0;
  uint32_t height = 0;
};

// Writes `pixels` as a PNG to the open descriptor `fd` (which stays open): rows unfiltered, zlib
// level `compression`, `texts` as tEXt chunks before the pixels, the rows split into at most
// `strips` strips that are compressed at the same time (fewer when the picture is small).
Result<void> write_rgba_png(int fd, const RgbaPixels& pixels, int compression, std::span<const PngText> texts,
                            unsigned strips);

// How many strips write_rgba_png is asked for by default: one per core the process may use.
unsigned png_strips_for_this_machine();

}  // namespace nw::file
