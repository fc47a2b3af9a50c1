#include "screenshot/import_picture.h"

#include <filesystem>
#include <string_view>
#include <system_error>

#include "screenshot/screenshot_path.h"
#include "utils/file/atomic_write.h"
#include "utils/file/file.h"
#include "utils/file/read_file.h"
#include "utils/file/vips_support.h"

namespace nw::screenshot {
namespace {

constexpr const char* kFormats = "PNG, JPEG, WebP or GIF";

bool starts_with(std::string_view bytes, std::string_view magic) { return bytes.substr(0, magic.size()) == magic; }

using BufferLoader = int (*)(void*, size_t, VipsImage**, ...);

// By signature only: libvips' own detection would also try PDF, SVG, HEIF and ImageMagick,
// which a picture to be imported has no business reaching.
BufferLoader loader_for(std::string_view bytes) {
  if (starts_with(bytes, "\x89PNG\r\n\x1a\n")) return &vips_pngload_buffer;
  if (starts_with(bytes, "\xff\xd8\xff")) return &vips_jpegload_buffer;
  if (starts_with(bytes, "GIF87a") || starts_with(bytes, "GIF89a")) return &vips_gifload_buffer;
  if (bytes.size() >= 12 && starts_with(bytes, "RIFF") && bytes.substr(8, 4) == "WEBP") return &vips_webpload_buffer;
  return nullptr;
}

// 8-bit sRGB (with its alpha), whatever the file held: grey, CMYK, 16-bit.
Result<file::VipsImageHandle> as_srgb(VipsImage* image) {
  VipsImage* out = nullptr;
  if (vips_colourspace(image, &out, VIPS_INTERPRETATION_sRGB, nullptr) != 0) {
    return file::vips_failure("the picture's colours could not be read");
  }
  file::VipsImageHandle converted(out);
  if (out->BandFmt == VIPS_FORMAT_UCHAR) return converted;
  VipsImage* cast = nullptr;
  if (vips_cast_uchar(out, &cast, nullptr) != 0) return file::vips_failure("the picture's colours could not be read");
  return file::VipsImageHandle(cast);
}

}  // namespace

Result<std::string> picture_as_png(const std::string& bytes) {
  if (bytes.size() > MAX_IMPORT_BYTES) {
    return fail("the file is " + std::to_string(bytes.size() >> 20) + " MiB, more than the " +
                std::to_string(MAX_IMPORT_BYTES >> 20) + " MiB a picture may have");
  }
  BufferLoader load = loader_for(bytes);
  if (load == nullptr) return fail(std::string("not a picture that can be opened: only ") + kFormats + " files are");
  if (!file::start_vips()) return fail("the image library could not start");
  VipsImage* loaded = nullptr;
  // libvips reads the buffer in place; it outlives the image. Any damage fails the load.
  if (load(const_cast<char*>(bytes.data()), bytes.size(), &loaded, "fail_on", VIPS_FAIL_ON_ERROR, nullptr) != 0) {
    return file::vips_failure("the picture is damaged or not what its name says");
  }
  file::VipsImageHandle image(loaded);
  if (auto bounded = file::check_picture_pixels(uint64_t(loaded->Xsize), uint64_t(loaded->Ysize)); !bounded) {
    return bounded.error();
  }
  auto srgb = as_srgb(loaded);
  if (!srgb) return srgb.error();
  // Decoded whole here, so a picture damaged half-way fails before anything is written.
  g_autoptr(VipsTarget) target = vips_target_new_to_memory();
  if (auto encoded = file::encode_png(srgb->get(), target, 6, "the picture is damaged"); !encoded) {
    return encoded.error();
  }
  return file::target_bytes(target);
}

Result<std::filesystem::path> import_picture_bytes(const std::string& bytes) {
  auto png = picture_as_png(bytes);
  if (!png) return png.error();
  auto path = get_screenshot_path();
  if (!path) return path.error();
  if (auto written = file::write_file_atomically(*path, *png); !written) return written.error();
  return *path;
}

Result<std::filesystem::path> import_picture_file(const std::filesystem::path& file) {
  // A folder dropped or named is refused in words a user reads, not the system's.
  std::error_code ignored;
  if (std::filesystem::is_directory(file, ignored)) {
    return fail(file.filename().string() + ": a folder, not a picture: open the pictures in it");
  }
  auto bytes = file::read_whole_file(file.string(), MAX_IMPORT_BYTES);
  if (!bytes) return with_context(file.filename().string() + ": ", bytes.error());
  auto imported = import_picture_bytes(*bytes);
  if (!imported) return with_context(file.filename().string() + ": ", imported.error());
  return imported;
}

}  // namespace nw::screenshot
