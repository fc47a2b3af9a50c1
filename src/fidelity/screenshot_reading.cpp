#include "fidelity/screenshot_reading.h"

#include <glib.h>

#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

#include "app_directory/results.h"
#include "fidelity/ocr.h"
#include "fidelity/regions.h"
#include "platform/render.h"
#include "utils/file/atomic_write.h"
#include "utils/file/file.h"
#include "utils/file/png_scale.h"
#include "utils/file/read_file.h"
#include "utils/file/vips_support.h"

namespace nw::fidelity {
namespace {

using nlohmann::json;

// Changes whenever the reading is made differently, so that kept readings are made again.
constexpr int kReadingVersion = 1;
constexpr std::string_view kReadingSuffix = ".reading.json";
// A reading holds at most a few thousand words and areas.
constexpr size_t kMaxReadingBytes = 8 * 1024 * 1024;

Result<platform::RgbaImage> rgba_of(VipsImage* image) {
  g_autoptr(VipsImage) srgb = nullptr;
  g_autoptr(VipsImage) flat = nullptr;
  g_autoptr(VipsImage) rgba = nullptr;
  if (vips_colourspace(image, &srgb, VIPS_INTERPRETATION_sRGB, nullptr))
    return file::vips_failure("cannot read the screenshot");
  VipsImage* opaque = srgb;
  if (vips_image_hasalpha(srgb)) {
    // Transparent pixels are seen over white, as the page shows the screenshot.
    if (vips_flatten(srgb, &flat, "background", vips_array_double_newv(3, 255.0, 255.0, 255.0), nullptr))
      return file::vips_failure("cannot read the screenshot");
    opaque = flat;
  }
  g_autoptr(VipsImage) bytes_image = nullptr;
  if (vips_cast_uchar(opaque, &bytes_image, nullptr) || vips_bandjoin_const1(bytes_image, &rgba, 255.0, nullptr))
    return file::vips_failure("cannot read the screenshot");
  size_t size = 0;
  std::unique_ptr<uint8_t, decltype(&g_free)> bytes(static_cast<uint8_t*>(vips_image_write_to_memory(rgba, &size)),
                                                    g_free);
  if (!bytes || size != size_t(rgba->Xsize) * size_t(rgba->Ysize) * 4)
    return file::vips_failure("cannot read the screenshot");
  platform::RgbaImage picture{uint32_t(rgba->Xsize), uint32_t(rgba->Ysize), {}};
  picture.pixels.assign(bytes.get(), bytes.get() + size);
  return picture;
}

std::string checksum_of(const std::string& bytes) {
  g_autofree char* sum =
      g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  return sum;
}

json to_json(const PageLayout& layout, const std::string& checksum) {
  json words = json::array(), regions = json::array();
  for (const Word& w : layout.words) words.push_back({w.text, w.box.x, w.box.y, w.box.w, w.box.h, w.group});
  for (const Region& r : layout.regions)
    regions.push_back({r.box.x, r.box.y, r.box.w, r.box.h, r.colour.r, r.colour.g, r.colour.b, r.pixels});
  const Rgb& bg = layout.background;
  return {{"version", kReadingVersion},       {"sha256", checksum}, {"width", layout.width}, {"height", layout.height},
          {"background", {bg.r, bg.g, bg.b}}, {"words", words},     {"regions", regions}};
}

// The kept reading when it is of these bytes and of this version of the reading.
std::optional<PageLayout> from_json(const std::string& text, const std::string& checksum) {
  const json kept = json::parse(text, nullptr, false);
  if (!kept.is_object() || kept.value("version", 0) != kReadingVersion || kept.value("sha256", "") != checksum)
    return std::nullopt;
  try {
    PageLayout layout;
    layout.width = kept.at("width").get<int>();
    layout.height = kept.at("height").get<int>();
    const json& bg = kept.at("background");
    layout.background = Rgb{bg.at(0).get<uint8_t>(), bg.at(1).get<uint8_t>(), bg.at(2).get<uint8_t>()};
    for (const json& w : kept.at("words"))
      layout.words.push_back({w.at(0).get<std::string>(),
                              Box{w.at(1).get<int>(), w.at(2).get<int>(), w.at(3).get<int>(), w.at(4).get<int>()},
                              w.at(5).get<int>()});
    for (const json& r : kept.at("regions"))
      layout.regions.push_back({Box{r.at(0).get<int>(), r.at(1).get<int>(), r.at(2).get<int>(), r.at(3).get<int>()},
                                Rgb{r.at(4).get<uint8_t>(), r.at(5).get<uint8_t>(), r.at(6).get<uint8_t>()},
                                r.at(7).get<long>()});
    return layout;
  } catch (const json::exception&) {
    return std::nullopt;  // damaged: read again
  }
}

Result<PageLayout> read_layout(const Screenshot& shot) {
  // Areas first, to find the dark ones the text reader must see inverted; then again without the
  // letters it read.
  auto areas = find_regions(shot.picture, {});
  if (!areas) return areas.error();
  auto words = read_words(shot.full, shot.scale / shot.zoom, *areas);
  if (!words) return words.error();
  auto regions = find_regions(shot.picture, *words);
  if (!regions) return regions.error();
  PageLayout layout;
  layout.width = int(shot.picture.width);
  layout.height = int(shot.picture.height);
  layout.background = regions->background;
  layout.words = std::move(*words);
  layout.regions = std::move(regions->regions);
  return layout;
}

// One reading of a screenshot at a time: two scores of a new screenshot do not both read it,
// while another screenshot's reading (seconds) holds up no one.
std::mutex& reading_lock_of(const std::string& path) {
  static std::mutex guard;
  static std::map<std::string, std::unique_ptr<std::mutex>> locks;
  std::lock_guard hold(guard);
  auto& lock = locks[path];
  if (!lock) lock = std::make_unique<std::mutex>();
  return *lock;
}

Result<file::VipsImageHandle> open_screenshot(const std::string& path) {
  if (!file::start_vips()) return fail("cannot start the image library");
  VipsImage* image = vips_image_new_from_file(path.c_str(), "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
  if (!image) return file::vips_failure("cannot read the screenshot " + path);
  file::VipsImageHandle handle(image);
  // Only the header is read so far.
  if (auto bounded = file::check_picture_pixels(uint64_t(image->Xsize), uint64_t(image->Ysize)); !bounded)
    return fail("cannot read the screenshot " + path + ": " + bounded.error().message);
  return handle;
}

// Rounded up, so that no pixel of the screenshot is outside the viewport; the tolerance absorbs
// the division's rounding (1200 pixels at 1.5 are 800 CSS pixels, not 801).
int css_pixels(int device_pixels, double scale) { return static_cast<int>(std::ceil(device_pixels / scale - 1e-6)); }

ScreenshotSize size_of(VipsImage* image) {
  ScreenshotSize size;
  size.scale = file::png_scale(image);
  size.css_width = css_pixels(image->Xsize, size.scale);
  size.css_height = css_pixels(image->Ysize, size.scale);
  size.zoom = platform::render_zoom_for(size.css_width, size.css_height);
  return size;
}

}  // namespace

Result<ScreenshotSize> screenshot_size(const std::string& path) {
  auto image = open_screenshot(path);
  if (!image) return image.error();
  return size_of(image->get());
}

Result<Screenshot> load_screenshot(const std::string& path) {
  auto image = open_screenshot(path);
  if (!image) return image.error();
  Screenshot shot;
  static_cast<ScreenshotSize&>(shot) = size_of(image->get());
  auto full = rgba_of(image->get());
  if (!full) return full.error();
  shot.full = std::move(*full);
  if (shot.scale == 1 && shot.zoom == 1.0) {
    shot.picture = shot.full;
    return shot;
  }
  // The page is drawn in CSS pixels; the screenshot comes down to them rather than the render up.
  g_autoptr(VipsImage) in =
      vips_image_new_from_memory(shot.full.pixels.data(), shot.full.pixels.size(), int(shot.full.width),
                                 int(shot.full.height), 4, VIPS_FORMAT_UCHAR);
  if (in) in->Type = VIPS_INTERPRETATION_sRGB;
  g_autoptr(VipsImage) reduced = nullptr;
  if (!in || vips_resize(in, &reduced, shot.zoom / shot.scale, nullptr))
    return file::vips_failure("cannot bring the screenshot to the page's scale");
  auto picture = rgba_of(reduced);
  if (!picture) return picture.error();
  shot.picture = std::move(*picture);
  return shot;
}

Result<PageLayout> screenshot_layout(const std::string& path, const Screenshot& shot) {
  auto bytes = file::read_whole_file(path, file::MAX_PICTURE_BYTES);
  if (!bytes) return fail("cannot read the screenshot " + path + ": " + bytes.error().message);
  const std::string checksum = checksum_of(*bytes);
  auto kept_path = app_directory::result_file_path(path, kReadingSuffix);
  std::lock_guard lock(reading_lock_of(path));
  if (kept_path) {
    if (auto text = file::read_whole_file(kept_path->string(), kMaxReadingBytes); text) {
      if (auto kept = from_json(*text, checksum)) return std::move(*kept);
    }
  }
  auto layout = read_layout(shot);
  if (!layout) return layout.error();
  if (kept_path) (void)file::write_file_atomically(*kept_path, to_json(*layout, checksum).dump());
  return layout;
}

Result<std::vector<std::string>> screenshot_text_lines(const std::string& path) {
  auto shot = load_screenshot(path);
  if (!shot) return shot.error();
  auto layout = screenshot_layout(path, *shot);
  if (!layout) return layout.error();
  return text_lines(layout->words);
}

}  // namespace nw::fidelity
