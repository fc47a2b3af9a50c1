#include "utils/file/vips_resample.h"

#include <vips/vips.h>

#include <cstring>
#include <string_view>

#include "utils/file/decode_ahead.h"
#include "utils/file/vips_support.h"

namespace nw::file {
namespace {

using Image = VipsImageHandle;

// PNG output is only a few hundred pixels wide; a light zlib level costs little size.
constexpr int kPngCompression = 2;

bool starts_with(const std::string& bytes, std::string_view magic) {
  return bytes.size() >= magic.size() && std::string_view(bytes).substr(0, magic.size()) == magic;
}

using BufferLoader = int (*)(void*, size_t, VipsImage**, ...);
struct LoaderChoice {
  BufferLoader load;  // nullptr: let libvips detect the format
};

// The loader for the content. The usual formats are recognised by their signature
// directly: asking every installed loader (PDF, HEIF, ImageMagick...) costs more than
// decoding a small screenshot. Others go through libvips' own detection, except that
// ImageMagick's loader, which would also run scripts and vector formats, is used for
// BMP only.
Result<LoaderChoice> pick_loader(const std::string& encoded) {
  if (starts_with(encoded, "\x89PNG\r\n\x1a\n")) return LoaderChoice{&vips_pngload_buffer};
  if (starts_with(encoded, "\xff\xd8\xff")) return LoaderChoice{&vips_jpegload_buffer};
  if (starts_with(encoded, "GIF87a") || starts_with(encoded, "GIF89a")) return LoaderChoice{&vips_gifload_buffer};
  if (starts_with(encoded, "BM")) return LoaderChoice{&vips_magickload_buffer};
  const char* loader = vips_foreign_find_load_buffer(encoded.data(), encoded.size());
  vips_error_clear();
  if (loader == nullptr || std::strstr(loader, "Magick") != nullptr) {
    return fail("Failed to decode image: the format could not be determined");
  }
  return LoaderChoice{nullptr};
}

Result<Image> decode(const std::string& encoded) {
  auto loader = pick_loader(encoded);
  if (!loader) return loader.error();
  // libvips reads the buffer in place; it outlives the image.
  void* data = const_cast<char*>(encoded.data());
  // Sequential access lets decoding and resampling stream in strips: a picture larger than
  // the decoding ring (decode_ahead.cpp) never exists in memory whole.
  VipsImage* image = nullptr;
  if (loader->load != nullptr) {
    if (loader->load(data, encoded.size(), &image, "access", VIPS_ACCESS_SEQUENTIAL, "fail_on", VIPS_FAIL_ON_TRUNCATED,
                     nullptr) != 0) {
      image = nullptr;
    }
  } else {
    image = vips_image_new_from_buffer(data, encoded.size(), "", "access", VIPS_ACCESS_SEQUENTIAL, "fail_on",
                                       VIPS_FAIL_ON_TRUNCATED, nullptr);
  }
  if (image == nullptr) return vips_failure("Failed to decode image");
  return Image(image);
}

// Reductions beyond this factor start with an integer box shrink that leaves at least
// this much to Lanczos3. At 5120 px into 512 that is a 2x2 box, then Lanczos3 over 5x:
// a quarter of the filter work, and the box's blur stays far above the new Nyquist
// limit (a mean difference of about 0.1 level against a pure Lanczos3).
constexpr double kLanczosReductionGap = 4.0;

// Premultiplied alpha kept in the picture's own sample format (8 bits for screenshots, as
// the usual resamplers keep it): the filter then runs on its fast integer path instead
// of in float.
Result<Image> premultiply_in_sample_format(VipsImage* in) {
  VipsImage* premultiplied = nullptr;
  if (vips_premultiply(in, &premultiplied, nullptr) != 0) return vips_failure("Failed to resize image");
  g_autoptr(VipsImage) keep = premultiplied;
  VipsImage* cast = nullptr;
  if (vips_cast(premultiplied, &cast, in->BandFmt, nullptr) != 0) return vips_failure("Failed to resize image");
  return Image(cast);
}

// c * a / 255 rounded to nearest, in integers: what 8-bit premultiplying resamplers compute.
unsigned char times_alpha(unsigned value, unsigned alpha) {
  const unsigned product = value * alpha + 128;
  return static_cast<unsigned char>(((product >> 8) + product) >> 8);
}

// Premultiplies 8-bit grey-alpha or RGBA lines where they are decoded. libvips' own
// premultiply works in float and, on a screenshot, costs a third of the decoding; here an
// opaque pixel (nearly every one) costs one comparison.
DecodeAhead::LineFilter premultiply_8bit_lines(VipsImage* in) {
  if (in->BandFmt != VIPS_FORMAT_UCHAR || !vips_image_hasalpha(in) || (in->Bands != 2 && in->Bands != 4)) return {};
  const int bands = in->Bands;
  return [bands](unsigned char* line, int width) {
    for (unsigned char* pixel = line; pixel != line + static_cast<ptrdiff_t>(width) * bands; pixel += bands) {
      const unsigned alpha = pixel[bands - 1];
      if (alpha == 255) continue;
      for (int band = 0; band < bands - 1; ++band) pixel[band] = times_alpha(pixel[band], alpha);
    }
  };
}

Result<Image> unpremultiply(VipsImage* in, VipsBandFormat format) {
  g_autoptr(VipsObject) scope = VIPS_OBJECT(vips_image_new());
  VipsImage** t = reinterpret_cast<VipsImage**>(vips_object_local_array(scope, 3));
  if (vips_unpremultiply(in, &t[0], nullptr) != 0 || vips_round(t[0], &t[1], VIPS_OPERATION_ROUND_RINT, nullptr) != 0 ||
      vips_cast(t[1], &t[2], format, nullptr) != 0) {
    return vips_failure("Failed to resize image");
  }
  g_object_ref(t[2]);
  return Image(t[2]);
}

// Lanczos3 to exactly `size`. Alpha is premultiplied around the filter so that colour
// under transparent pixels does not bleed into the visible edge; `arrives_premultiplied` says
// the lines come so already.
Result<Image> resample(VipsImage* input, ImageSize size, bool arrives_premultiplied) {
  const bool alpha = vips_image_hasalpha(input) != 0;
  Image current(VIPS_IMAGE(g_object_ref(input)));
  if (alpha && !arrives_premultiplied) {
    auto premultiplied = premultiply_in_sample_format(current.get());
    if (!premultiplied) return premultiplied.error();
    current = std::move(*premultiplied);
  }
  // At its own size the picture goes through as it is: even a unit-scale filter blurs nothing,
  // but it costs a pass over every pixel.
  if (current->Xsize != static_cast<int>(size.width) || current->Ysize != static_cast<int>(size.height)) {
    const double hscale = static_cast<double>(size.width) / current->Xsize;
    const double vscale = static_cast<double>(size.height) / current->Ysize;
    VipsImage* resized = nullptr;
    if (vips_resize(current.get(), &resized, hscale, "vscale", vscale, "kernel", VIPS_KERNEL_LANCZOS3, "gap",
                    kLanczosReductionGap, nullptr) != 0) {
      return vips_failure("Failed to resize image");
    }
    current = Image(resized);
  }
  if (alpha) {
    auto straight = unpremultiply(current.get(), input->BandFmt);
    if (!straight) return straight.error();
    current = std::move(*straight);
  }
  // Rounding inside the resampler may leave the edge one pixel off: repeat or drop it.
  if (current->Xsize != static_cast<int>(size.width) || current->Ysize != static_cast<int>(size.height)) {
    VipsImage* fitted = nullptr;
    if (vips_embed(current.get(), &fitted, 0, 0, static_cast<int>(size.width), static_cast<int>(size.height), "extend",
                   VIPS_EXTEND_COPY, nullptr) != 0) {
      return vips_failure("Failed to resize image");
    }
    current = Image(fitted);
  }
  return current;
}

Result<std::string> png_bytes(const Image& image) {
  g_autoptr(VipsTarget) target = vips_target_new_to_memory();
  if (auto encoded = encode_png(image.get(), target, kPngCompression, "Failed to encode PNG"); !encoded) {
    return encoded.error();
  }
  return target_bytes(target);
}

}  // namespace

Result<std::string> resample_to_png(const std::string& encoded,
                                    const std::function<ImageSize(ImageSize)>& target_size) {
  if (!start_vips()) return fail("Failed to start the image library");
  auto image = decode(encoded);
  if (!image) return image.error();
  // Only the header is read so far: no pixel of a picture past the bound is decoded.
  if (auto bounded = check_picture_pixels(uint64_t((*image)->Xsize), uint64_t((*image)->Ysize)); !bounded) {
    return fail("Failed to decode image: " + bounded.error().message);
  }
  auto premultiply = premultiply_8bit_lines(image->get());
  const bool premultiplied = static_cast<bool>(premultiply);
  // Declared before the images made from it: it must outlive them.
  auto ahead = DecodeAhead::start(image->get(), std::move(premultiply));
  if (!ahead) return ahead.error();
  ImageSize picture{static_cast<uint32_t>((*image)->Xsize), static_cast<uint32_t>((*image)->Ysize)};
  auto resized = resample((*ahead)->image(), target_size(picture), premultiplied);
  if (!resized) return resized.error();
  return png_bytes(*resized);
}

}  // namespace nw::file
