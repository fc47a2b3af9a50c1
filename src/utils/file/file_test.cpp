#include "utils/file/file.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <vips/vips.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "utils/file/test_pictures.h"
#include "utils/file/vips_support.h"

namespace nw::file {
namespace {

namespace fs = std::filesystem;

struct TempDir {
  fs::path path;
  TempDir() {
    g_autofree gchar* made = g_dir_make_tmp("nw-file-XXXXXX", nullptr);
    path = made;
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

// Interleaved 8-bit pixels with their geometry.
struct Pixels {
  int width = 0;
  int height = 0;
  int bands = 0;
  std::vector<uint8_t> data;
  uint8_t& at(int x, int y, int band) { return data[(static_cast<size_t>(y) * width + x) * bands + band]; }
  uint8_t at(int x, int y, int band) const { return data[(static_cast<size_t>(y) * width + x) * bands + band]; }
};

uint8_t clamp_byte(double value) { return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0, 255.0))); }

// Gradients, a wave, a sharp-edged block and grain: the mix a photograph or a busy
// screenshot puts in front of a filter.
Pixels photo_like(int width, int height, int bands) {
  Pixels p{width, height, bands, std::vector<uint8_t>(static_cast<size_t>(width) * height * bands)};
  std::mt19937 random(42);
  std::uniform_real_distribution<double> grain(-18.0, 18.0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      bool block = x > width / 3 && x < width / 2 && y > height / 4 && y < height / 2;
      double wave = 100.0 * std::sin(x / 37.0) * std::cos(y / 23.0);
      p.at(x, y, 0) = clamp_byte(block ? 240 : 255.0 * x / width + grain(random));
      p.at(x, y, 1) = clamp_byte(block ? 20 : 255.0 * y / height + grain(random));
      if (bands > 2) p.at(x, y, 2) = clamp_byte(128 + wave + grain(random));
      if (bands > 3) p.at(x, y, 3) = 255;
    }
  }
  return p;
}

// A disc with a wide soft edge; fully transparent pixels hold pure blue, which a
// filter that ignores alpha smears into the edge.
Pixels soft_alpha_disc(int width, int height) {
  Pixels p{width, height, 4, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
  const double radius = std::min(width, height) * 0.35;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      double distance = std::hypot(x - width / 2.0, y - height / 2.0);
      uint8_t alpha = clamp_byte((radius - distance) / 10.0 * 255.0);
      bool hidden = alpha == 0;
      p.at(x, y, 0) = hidden ? 0 : clamp_byte(255.0 * x / width);
      p.at(x, y, 1) = hidden ? 0 : 200;
      p.at(x, y, 2) = hidden ? 255 : 30;
      p.at(x, y, 3) = alpha;
    }
  }
  return p;
}

// Rows of dark two-pixel strokes on white, like small text: detail close to the new
// pixel pitch, where filters differ most.
Pixels text_strokes(int width, int height) {
  Pixels p{width, height, 3, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3, 250)};
  std::mt19937 random(3);
  for (int row = 4; row + 12 < height; row += 11) {
    for (int x = 4; x + 10 < width;) {
      int strokes = 2 + static_cast<int>(random() % 29);
      for (int stroke = 0; stroke < strokes && x + 1 < width - 4; ++stroke, x += 4) {
        for (int y = row + static_cast<int>(random() % 3) * 2; y <= row + 8; ++y) {
          for (int dx = 0; dx < 2; ++dx) {
            for (int band = 0; band < 3; ++band) p.at(x + dx, y, band) = band == 2 ? 30 : 20;
          }
        }
      }
      x += 8;
    }
  }
  return p;
}

VipsImage* to_vips(const Pixels& p) {
  return vips_image_new_from_memory_copy(p.data.data(), p.data.size(), p.width, p.height, p.bands, VIPS_FORMAT_UCHAR);
}

// Saves with the libvips saver picked by the file name; "bmp" goes through ImageMagick.
void save(const Pixels& p, const fs::path& path) {
  g_autoptr(VipsImage) image = to_vips(p);
  ASSERT_NE(image, nullptr);
  int status = path.extension() == ".bmp" ? vips_magicksave(image, path.c_str(), "format", "bmp", nullptr)
                                          : vips_image_write_to_file(image, path.c_str(), nullptr);
  ASSERT_EQ(status, 0) << vips_error_buffer();
}

Pixels load_pixels(const void* bytes, size_t length) {
  Pixels p;
  g_autoptr(VipsImage) image = vips_image_new_from_buffer(bytes, length, "", nullptr);
  if (image == nullptr) return p;
  size_t size = 0;
  g_autofree void* memory = vips_image_write_to_memory(image, &size);
  p = {image->Xsize, image->Ysize, image->Bands,
       std::vector<uint8_t>(static_cast<uint8_t*>(memory), static_cast<uint8_t*>(memory) + size)};
  return p;
}

Pixels decode_base64_png(const std::string& text) {
  gsize length = 0;
  g_autofree guchar* png = g_base64_decode(text.c_str(), &length);
  return load_pixels(png, length);
}

Pixels load_file(const fs::path& path) {
  g_autofree gchar* bytes = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(path.c_str(), &bytes, &length, nullptr)) return {};
  return load_pixels(bytes, length);
}

class FileTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(VIPS_INIT("file_test"), 0); }
  TempDir dir;
};

TEST(ScaledSize, ShrinksThePictureToTheEdgeOfTheBoxAndNeverEnlargesIt) {
  struct Case {
    ImageSize picture, expected;
  };
  const Case cases[] = {
      {{1024, 768}, {512, 384}},
      {{1366, 768}, {512, 287}},
      {{2880, 1800}, {512, 320}},
      {{300, 600}, {256, 512}},
      {{333, 777}, {219, 512}},
      {{1000, 1000}, {512, 512}},
      {{5120, 2880}, {512, 288}},
      {{2000, 1}, {512, 1}},
      {{1, 2000}, {1, 512}},
      {{513, 100}, {512, 99}},
      // Smaller than the box, or touching it: their own size.
      {{200, 100}, {200, 100}},
      {{64, 64}, {64, 64}},
      {{1, 1}, {1, 1}},
      {{512, 300}, {512, 300}},
      {{511, 510}, {511, 510}},
      {{100, 512}, {100, 512}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scaled_size(c.picture, {512, 512}), c.expected) << c.picture.width << "x" << c.picture.height;
  }
  EXPECT_EQ(scaled_size({800, 600}, {300, 200}), (ImageSize{300, 225}));  // the box is not squared off
}

TEST_F(FileTest, ReadsBackAScaledPngOfTheExpectedSize) {
  struct Case {
    int width, height, bands;
    uint32_t expected_width, expected_height;
  };
  const Case cases[] = {
      {1366, 768, 4, 512, 287},
      {200, 100, 4, 200, 100},
      {333, 777, 3, 219, 512},
      {2000, 1, 4, 512, 1},
  };
  for (const Case& c : cases) {
    fs::path path = dir.path / ("p" + std::to_string(c.width) + "x" + std::to_string(c.height) + ".png");
    save(photo_like(c.width, c.height, c.bands), path);
    auto encoded = encode_image_to_base64(path.native(), 512, 512);
    ASSERT_TRUE(encoded) << encoded.error().message;
    EXPECT_EQ(encoded->find_first_of("\r\n"), std::string::npos);
    Pixels back = decode_base64_png(*encoded);
    EXPECT_EQ(back.width, static_cast<int>(c.expected_width)) << path;
    EXPECT_EQ(back.height, static_cast<int>(c.expected_height)) << path;
    EXPECT_EQ(back.bands, c.bands) << "the PNG keeps the decoded colour type";
  }
}

TEST_F(FileTest, APictureSmallerThanTheBoxIsSentAtItsOwnSizeWithItsOwnPixels) {
  // Sharp two-pixel strokes blur under any filter; opaque pixels of a soft edge survive the
  // premultiplied round trip exactly.
  const Pixels cases[] = {text_strokes(450, 300), photo_like(120, 90, 3)};
  for (const Pixels& picture : cases) {
    fs::path path = dir.path / ("small" + std::to_string(picture.width) + ".png");
    save(picture, path);
    auto encoded = encode_image_to_base64(path.native(), 2048, 2048);
    ASSERT_TRUE(encoded) << encoded.error().message;
    Pixels back = decode_base64_png(*encoded);
    ASSERT_EQ(back.width, picture.width);
    ASSERT_EQ(back.height, picture.height);
    EXPECT_TRUE(back.data == picture.data) << picture.width << "x" << picture.height << " changed on the way";
  }
}

TEST_F(FileTest, Base64IsPaddedWhenThePngLengthIsNotAMultipleOfThree) {
  bool padded_case_seen = false;
  for (int width = 40; width < 48 && !padded_case_seen; ++width) {
    fs::path path = dir.path / ("w" + std::to_string(width) + ".png");
    save(photo_like(width, 30, 3), path);
    auto encoded = encode_image_to_base64(path.native(), 512, 512);
    ASSERT_TRUE(encoded) << encoded.error().message;
    gsize length = 0;
    g_autofree guchar* decoded = g_base64_decode(encoded->c_str(), &length);
    EXPECT_EQ(encoded->size() % 4, 0u);
    EXPECT_EQ(encoded->size(), (length + 2) / 3 * 4);
    if (length % 3 != 0) {
      EXPECT_EQ(encoded->back(), '=');
      EXPECT_EQ(std::count(encoded->begin(), encoded->end(), '='), static_cast<long>(3 - length % 3));
      padded_case_seen = true;
    }
  }
  EXPECT_TRUE(padded_case_seen);
}

TEST_F(FileTest, ReadsBackEveryListedFormat) {
  for (const char* name : {"photo.jpg", "icon.gif", "old.bmp", "shot.JPEG"}) {
    fs::path path = dir.path / name;
    Pixels source = photo_like(1024, 512, 3);
    if (std::string(name) == "shot.JPEG") {
      save(source, dir.path / "tmp.jpg");
      fs::rename(dir.path / "tmp.jpg", path);
    } else {
      save(source, path);
    }
    auto encoded = encode_image_to_base64(path.native(), 512, 512);
    ASSERT_TRUE(encoded) << name << ": " << encoded.error().message;
    Pixels back = decode_base64_png(*encoded);
    EXPECT_EQ(back.width, 512) << name;
    EXPECT_EQ(back.height, 256) << name;
  }
}

// How a flat-colour fixture is written: the PNG colour types and layouts a screenshot
// may come in once another program has re-saved it.
enum class PngKind { Plain, Palette, Interlaced, SixteenBit };

struct PngCase {
  const char* name;
  int width, height;
  std::vector<double> colour;  // per band, 0-255 (alpha last where there is one)
  PngKind kind;
  int expected_bands;
};

VipsImage* flat_picture(const PngCase& c) {
  const int bands = static_cast<int>(c.colour.size());
  Pixels p{c.width, c.height, bands, std::vector<uint8_t>(static_cast<size_t>(c.width) * c.height * bands)};
  for (size_t i = 0; i < p.data.size(); ++i) p.data[i] = static_cast<uint8_t>(c.colour[i % bands]);
  VipsImage* image = to_vips(p);
  if (bands <= 2) image->Type = VIPS_INTERPRETATION_B_W;
  if (c.kind != PngKind::SixteenBit) return image;
  g_autoptr(VipsImage) eight = image;
  VipsImage* sixteen = nullptr;
  vips_cast(eight, &sixteen, VIPS_FORMAT_USHORT, "shift", TRUE, nullptr);
  sixteen->Type = bands <= 2 ? VIPS_INTERPRETATION_GREY16 : VIPS_INTERPRETATION_RGB16;
  return sixteen;
}

// Flat colour stays that colour through the whole read-back, whatever the colour type:
// partly transparent pixels come back with their own colour (premultiplied around the
// filter, and only once), every band in its place, every line served.
TEST_F(FileTest, ReadsBackEveryPngColourTypeAndSize) {
  const PngCase cases[] = {
      {"grey", 300, 200, {90}, PngKind::Plain, 1},
      {"grey-alpha", 300, 200, {90, 128}, PngKind::Plain, 2},
      {"rgb", 301, 199, {200, 100, 50}, PngKind::Plain, 3},
      {"rgba-translucent", 640, 480, {200, 100, 50, 128}, PngKind::Plain, 4},
      {"rgba-faint", 200, 300, {240, 16, 130, 9}, PngKind::Plain, 4},
      {"rgba-16-bit", 400, 300, {200, 100, 50, 128}, PngKind::SixteenBit, 4},
      {"palette", 320, 240, {10, 160, 250}, PngKind::Palette, 3},
      {"interlaced", 333, 777, {200, 100, 50, 200}, PngKind::Interlaced, 4},
      {"one-pixel", 1, 1, {12, 34, 56, 255}, PngKind::Plain, 4},
      {"one-line", 2000, 1, {12, 34, 56, 77}, PngKind::Plain, 4},
      {"one-column", 1, 900, {12, 34, 56}, PngKind::Plain, 3},
      {"taller-than-the-ring", 5000, 700, {30, 60, 90, 100}, PngKind::Plain, 4},
  };
  for (const PngCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path path = dir.path / (std::string(c.name) + ".png");
    g_autoptr(VipsImage) picture = flat_picture(c);
    ASSERT_NE(picture, nullptr);
    ASSERT_EQ(vips_pngsave(picture, path.c_str(), "palette", c.kind == PngKind::Palette, "interlace",
                           c.kind == PngKind::Interlaced, nullptr),
              0)
        << vips_error_buffer();

    auto encoded = encode_image_to_base64(path.native(), 512, 512);
    ASSERT_TRUE(encoded) << encoded.error().message;
    gsize length = 0;
    g_autofree guchar* png = g_base64_decode(encoded->c_str(), &length);
    g_autoptr(VipsImage) back = vips_image_new_from_buffer(png, length, "", nullptr);
    ASSERT_NE(back, nullptr);
    ImageSize expected = scaled_size({static_cast<uint32_t>(c.width), static_cast<uint32_t>(c.height)}, {512, 512});
    EXPECT_EQ(back->Xsize, static_cast<int>(expected.width));
    EXPECT_EQ(back->Ysize, static_cast<int>(expected.height));
    ASSERT_EQ(back->Bands, c.expected_bands);
    EXPECT_EQ(back->BandFmt, c.kind == PngKind::SixteenBit ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR);

    // Every pixel: the extremes of each band must sit at the source colour.
    const double unit = c.kind == PngKind::SixteenBit ? 257.0 : 1.0;
    // Premultiplied in 8 bits, colour under alpha a keeps a + 1 levels: half a step more.
    const bool alpha = c.expected_bands == 2 || c.expected_bands == 4;
    const double allowed = 2.0 + (alpha ? 127.5 / c.colour.back() : 0.0);
    for (int band = 0; band < back->Bands; ++band) {
      g_autoptr(VipsImage) one = nullptr;
      ASSERT_EQ(vips_extract_band(back, &one, band, nullptr), 0);
      double low = 0, high = 0;
      ASSERT_EQ(vips_min(one, &low, nullptr), 0);
      ASSERT_EQ(vips_max(one, &high, nullptr), 0);
      EXPECT_NEAR(low / unit, c.colour[band], allowed) << "band " << band;
      EXPECT_NEAR(high / unit, c.colour[band], allowed) << "band " << band;
    }
  }
}

// A vertical ramp comes back as the same ramp: every line is served, in its place.
// Pictures up to 8 MB are kept whole and read in any order; a larger one passes through
// a ring of lines that wraps several times.
TEST_F(FileTest, ServesEveryLineInOrder) {
  struct Case {
    int width, height;
  };
  for (const Case c : {Case{6000, 1200}, Case{1200, 900}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    Pixels ramp{c.width, c.height, 3, std::vector<uint8_t>(static_cast<size_t>(c.width) * c.height * 3)};
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        ramp.at(x, y, 0) = static_cast<uint8_t>(255 - y * 255 / (c.height - 1));
        ramp.at(x, y, 1) = static_cast<uint8_t>(y * 255 / (c.height - 1));
        ramp.at(x, y, 2) = static_cast<uint8_t>(x % 256);
      }
    }
    fs::path path = dir.path / "ramp.png";
    save(ramp, path);
    auto encoded = encode_image_to_base64(path.native(), 512, 512);
    ASSERT_TRUE(encoded) << encoded.error().message;
    Pixels back = decode_base64_png(*encoded);
    ImageSize expected = scaled_size({static_cast<uint32_t>(c.width), static_cast<uint32_t>(c.height)}, {512, 512});
    ASSERT_EQ(back.height, static_cast<int>(expected.height));
    const double step = static_cast<double>(c.height) / back.height;
    // Lanczos3 keeps a linear ramp; the first and last rows see the edge.
    for (int y = 2; y < back.height - 2; ++y) {
      const double source_row = (y + 0.5) * step - 0.5;
      const double level = source_row * 255.0 / (c.height - 1);
      EXPECT_NEAR(back.at(back.width / 2, y, 1), level, 2.0) << "row " << y;
      EXPECT_NEAR(back.at(back.width / 2, y, 0), 255.0 - level, 2.0) << "row " << y;
    }
  }
}

// The size comes from the header: a picture past the pixel bound is refused before any decoding.
TEST_F(FileTest, APictureClaimingTooManyPixelsIsRefusedByItsHeader) {
  const auto path = dir.path / "huge.png";
  std::ofstream(path, std::ios::binary) << test_pictures::png_claiming_size(12000, 12000);
  auto encoded = encode_image_to_base64(path.native(), 512, 512);
  ASSERT_FALSE(encoded);
  EXPECT_EQ(encoded.error().message,
            "Failed to decode image: the picture is 12000 x 12000 pixels, more than the 40 million a picture may have");
}

TEST_F(FileTest, ReportsUnreadableAndUndecodableFiles) {
  auto missing = encode_image_to_base64((dir.path / "gone.png").native(), 512, 512);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "No such file or directory (os error 2)");

  auto folder = encode_image_to_base64(dir.path.native(), 512, 512);
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().message, "Is a directory (os error 21)");

  std::ofstream(dir.path / "garbage.png") << "this is not a picture at all, just some text";
  auto garbage = encode_image_to_base64((dir.path / "garbage.png").native(), 512, 512);
  ASSERT_FALSE(garbage);
  EXPECT_EQ(garbage.error().message.rfind("Failed to decode image", 0), 0u) << garbage.error().message;

  // A PNG cut off in the middle of its pixel data must fail, not come back half grey.
  save(photo_like(400, 300, 3), dir.path / "whole.png");
  std::string whole;
  {
    std::ifstream in(dir.path / "whole.png", std::ios::binary);
    whole.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::ofstream(dir.path / "cut.png", std::ios::binary) << whole.substr(0, whole.size() / 2);
  auto cut = encode_image_to_base64((dir.path / "cut.png").native(), 512, 512);
  EXPECT_FALSE(cut);

  std::ofstream(dir.path / "empty.png").close();
  EXPECT_FALSE(encode_image_to_base64((dir.path / "empty.png").native(), 512, 512));

  // A vector drawing is no screenshot; ImageMagick's loader must not take it.
  std::ofstream(dir.path / "draw.png") << "push graphic-context\nviewbox 0 0 10 10\npop graphic-context\n";
  EXPECT_FALSE(encode_image_to_base64((dir.path / "draw.png").native(), 512, 512));
}

// Mean absolute difference per channel. With alpha, colour is compared where both
// pictures show it (alpha at least 16: colour under transparency means nothing, and
// the soft edge is where a filter that ignores alpha goes wrong), alpha everywhere.
double mean_abs_difference(const Pixels& a, const Pixels& b) {
  double total = 0;
  size_t count = 0;
  const bool has_alpha = a.bands == 4;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      bool visible = !has_alpha || (a.at(x, y, 3) >= 16 && b.at(x, y, 3) >= 16);
      for (int band = 0; band < a.bands; ++band) {
        if (!visible && !(has_alpha && band == 3)) continue;
        total += std::abs(a.at(x, y, band) - b.at(x, y, band));
        ++count;
      }
    }
  }
  return count ? total / static_cast<double>(count) : 0.0;
}

// Mean colour difference on the soft edge alone (reference alpha 16 to 239), where
// colour that sat under transparent pixels shows up when alpha is ignored.
double soft_edge_colour_difference(const Pixels& ours, const Pixels& reference) {
  double total = 0;
  size_t count = 0;
  for (int y = 0; y < ours.height; ++y) {
    for (int x = 0; x < ours.width; ++x) {
      uint8_t alpha = reference.at(x, y, 3);
      if (alpha < 16 || alpha > 239 || ours.at(x, y, 3) < 16) continue;
      for (int band = 0; band < 3; ++band) total += std::abs(ours.at(x, y, band) - reference.at(x, y, band));
      count += 3;
    }
  }
  return count ? total / static_cast<double>(count) : 0.0;
}

// Both sides run Lanczos3 over the same support; they differ in arithmetic (Pillow:
// 8-bit premultiplied samples, fixed-point weights computed per position; libvips:
// weights tabulated at sub-pixel steps) and so in rounding. The bounds sit about 1.5x
// above what libvips gives here and below what the nearest wrong filter gives on the
// same fixture (measured against Pillow's LANCZOS):
//   photo-like 1600x1000: ours 0.21; bicubic 0.39, bilinear 0.78, box 1.48
//   text strokes 1500x900: ours 1.64 (aliasing detail magnifies rounding); box 2x then
//     Lanczos3 3.45, bicubic 5.19, bilinear 9.74, box 22.9
//   soft alpha disc, whole picture: ours 0.06; straight (not premultiplied) 0.12.
//   soft alpha disc, colour on the edge alone: ours 1.68; straight (not premultiplied)
//     colour 4.69, the hidden blue bleeding in. Both sides premultiply in 8 bits, so at
//     low alpha a colour step is coarse (16 levels at alpha 16) and rounding noise is
//     large there; 2.5 still sits well below the bleed.
struct QualityCase {
  const char* name;
  Pixels picture;
  double max_mean_difference;
};

TEST_F(FileTest, ResamplesLikeAnIndependentLanczos3) {
  const fs::path script = fs::path(std::getenv("NOTEWICK_SOURCE_DIR") ? std::getenv("NOTEWICK_SOURCE_DIR") : ".") /
                          "src/testing/pillow_resize.py";
  if (std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") != 0) GTEST_SKIP() << "python3-pil is missing";
  const QualityCase cases[] = {
      {"photo.png", photo_like(1600, 1000, 3), 0.3},
      {"photo-opaque-alpha.png", photo_like(1100, 700, 4), 0.3},
      {"strokes.png", text_strokes(1500, 900), 2.5},
      {"soft-alpha.png", soft_alpha_disc(1200, 900), 0.3},
  };
  for (const QualityCase& c : cases) {
    fs::path source = dir.path / c.name;
    fs::path reference_path = dir.path / (std::string("pillow-") + c.name);
    save(c.picture, source);
    ImageSize size =
        scaled_size({static_cast<uint32_t>(c.picture.width), static_cast<uint32_t>(c.picture.height)}, {512, 512});
    std::string command = "/usr/bin/python3 '" + script.string() + "' '" + source.string() + "' " +
                          std::to_string(size.width) + " " + std::to_string(size.height) + " '" +
                          reference_path.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    auto encoded = encode_image_to_base64(source.native(), 512, 512);
    ASSERT_TRUE(encoded) << encoded.error().message;
    Pixels ours = decode_base64_png(*encoded);
    Pixels reference = load_file(reference_path);
    ASSERT_EQ(ours.width, reference.width);
    ASSERT_EQ(ours.height, reference.height);
    ASSERT_EQ(ours.bands, reference.bands);
    double difference = mean_abs_difference(ours, reference);
    RecordProperty(c.name, std::to_string(difference));
    EXPECT_LT(difference, c.max_mean_difference) << c.name;
    if (c.picture.bands == 4 && std::string(c.name) == "soft-alpha.png") {
      double edge = soft_edge_colour_difference(ours, reference);
      RecordProperty("soft-alpha-edge", std::to_string(edge));
      EXPECT_LT(edge, 2.5) << "colour on the soft edge";
    }
  }
}

}  // namespace
}  // namespace nw::file
