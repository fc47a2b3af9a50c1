#include "platform/x11/x11_pixels.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/memory_pages.h"

namespace nw::platform {

namespace {

// Scales one channel, selected by its mask, to 8 bits.
struct Channel {
  unsigned long mask = 0;
  int shift = 0;
  uint32_t max = 0;

  explicit Channel(unsigned long m) : mask(m), shift(std::countr_zero(m)), max(uint32_t(m >> std::countr_zero(m))) {}

  uint8_t read(uint32_t pixel) const {
    const uint32_t value = uint32_t((pixel & mask) >> shift);
    return max == 255 ? uint8_t(value) : uint8_t((value * 255 + max / 2) / max);
  }
};

uint32_t read_pixel(const uint8_t* p, uint32_t bytes, bool msb_first) {
  uint32_t pixel = 0;
  for (uint32_t i = 0; i < bytes; ++i) {
    const uint32_t byte = p[i];
    pixel |= msb_first ? byte << (8 * (bytes - 1 - i)) : byte << (8 * i);
  }
  return pixel;
}

bool is_channel_mask(unsigned long mask) {
  if (mask == 0 || mask > 0xffffffffUL) return false;
  const unsigned long bits = mask >> std::countr_zero(mask);
  return (bits & (bits + 1)) == 0;  // one run of set bits
}

// The usual 24-bit-in-32 layout of little-endian servers: bytes B, G, R, pad.
bool is_bgrx(const ZPixmapLayout& l) {
  return std::endian::native == std::endian::little && l.bits_per_pixel == 32 && !l.msb_first &&
         l.red_mask == 0xff0000 && l.green_mask == 0xff00 && l.blue_mask == 0xff;
}

// Whole 32-bit words, so the compiler can vectorise: B,G,R,X in memory is 0xXXRRGGBB, RGBA is 0xFFBBGGRR.
void convert_bgrx(const uint8_t* data, const ZPixmapLayout& l, uint8_t* out) {
  for (uint32_t y = 0; y < l.height; ++y) {
    const uint8_t* row = data + size_t(y) * l.bytes_per_line;
    uint8_t* target = out + size_t(y) * l.width * 4;
    for (uint32_t x = 0; x < l.width; ++x) {
      uint32_t pixel;
      std::memcpy(&pixel, row + 4 * size_t(x), 4);
      const uint32_t rgba = ((pixel >> 16) & 0xffu) | (pixel & 0xff00u) | ((pixel & 0xffu) << 16) | 0xff000000u;
      std::memcpy(target + 4 * size_t(x), &rgba, 4);
    }
  }
}

void convert_masked(const uint8_t* data, const ZPixmapLayout& l, uint8_t* out) {
  const Channel red(l.red_mask), green(l.green_mask), blue(l.blue_mask);
  const uint32_t bytes = l.bits_per_pixel / 8;
  for (uint32_t y = 0; y < l.height; ++y) {
    const uint8_t* row = data + size_t(y) * l.bytes_per_line;
    for (uint32_t x = 0; x < l.width; ++x, out += 4) {
      const uint32_t pixel = read_pixel(row + size_t(x) * bytes, bytes, l.msb_first);
      out[0] = red.read(pixel);
      out[1] = green.read(pixel);
      out[2] = blue.read(pixel);
      out[3] = 255;
    }
  }
}

}  // namespace

Result<RgbaImage> rgba_from_zpixmap(const uint8_t* data, const ZPixmapLayout& layout) {
  const uint32_t bpp = layout.bits_per_pixel;
  if (bpp != 16 && bpp != 24 && bpp != 32) {
    return fail("unsupported screen format: " + std::to_string(bpp) + " bits per pixel");
  }
  if (!is_channel_mask(layout.red_mask) || !is_channel_mask(layout.green_mask) || !is_channel_mask(layout.blue_mask)) {
    return fail("unsupported screen format: the visual has no usable red, green and blue masks");
  }
  if (uint64_t(layout.width) * (bpp / 8) > layout.bytes_per_line) {
    return fail("malformed screen image: rows are shorter than the width");
  }
  const size_t bytes = size_t(layout.width) * layout.height * 4;
  RgbaImage image{layout.width, layout.height, {}};
  image.pixels.reserve(bytes);
  populate_for_writing(image.pixels.data(), bytes);
  image.pixels.resize(bytes);
  if (is_bgrx(layout)) {
    convert_bgrx(data, layout, image.pixels.data());
  } else {
    convert_masked(data, layout, image.pixels.data());
  }
  return image;
}

}  // namespace nw::platform
