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

namespace nw::file {
namespace {

namespace fs = std::filesystem;

struct TempDir {
  fs::path path;
  TempDir() {
    gchar* made = g_dir_make_tmp("nw-file-XXXXXX", nullptr);
    path = made;
    g_free(made);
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
      uint8_t alpha = clamp_byte((radius - distance) / 60.0 * 255.0);
      bool hidden = alpha == 0;
      p.at(x, y, 0) = hidden ? 0 : clamp_byte(255.0 * x / width);
      p.at(x, y, 1) = hidden ? 0 : 200;
      p.at(x, y, 2) = hidden ? 255 : 30;
      p.at(x, y, 3) = alpha;
    }
  }
  return p;
}

VipsImage* to_vips(const Pixels& p) {
  return vips_image_new_from_memory_copy(p.data.data(), p.data.size(), p.width, p.height, p.bands, VIPS_FORMAT_UCHAR);
}

// Saves with the libvips saver picked by the file name; "bmp" goes through ImageMagick.
void save(const Pixels& p, const fs::path& path) {
  VipsImage* image = to_vips(p);
  ASSERT_NE(image, nullptr);
  int status = path.extension() == ".bmp" ? vips_magicksave(image, path.c_str(), "format", "bmp", nullptr)
                                          : vips_image_write_to_file(image, path.c_str(), nullptr);
  g_object_unref(image);
  ASSERT_EQ(status, 0) << vips_error_buffer();
}

Pixels load_pixels(const void* bytes, size_t length) {
  Pixels p;
  VipsImage* image = vips_image_new_from_buffer(bytes, length, "", nullptr);
  if (image == nullptr) return p;
  size_t size = 0;
  void* memory = vips_image_write_to_memory(image, &size);
  p = {image->Xsize, image->Ysize, image->Bands,
       std::vector<uint8_t>(static_cast<uint8_t*>(memory), static_cast<uint8_t*>(memory) + size)};
  g_free(memory);
  g_object_unref(image);
  return p;
}

Pixels decode_base64_png(const std::string& text) {
  gsize length = 0;
  guchar* png = g_base64_decode(text.c_str(), &length);
  Pixels p = load_pixels(png, length);
  g_free(png);
  return p;
}

Pixels load_file(const fs::path& path) {
  gchar* bytes = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(path.c_str(), &bytes, &length, nullptr)) return {};
  Pixels p = load_pixels(bytes, length);
  g_free(bytes);
  return p;
}

class FileTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(VIPS_INIT("file_test"), 0); }
  TempDir dir;
};

TEST(ScaledSize, BringsThePictureToTheEdgeOfTheBox) {
  struct Case {
    ImageSize picture, expected;
  };
  const Case cases[] = {
      {{1024, 768}, {512, 384}}, {{1366, 768}, {512, 287}},  {{2880, 1800}, {512, 320}}, {{300, 600}, {256, 512}},
      {{333, 777}, {219, 512}},  {{1000, 1000}, {512, 512}}, {{200, 100}, {512, 256}},   {{5120, 2880}, {512, 288}},
      {{64, 64}, {512, 512}},    {{2000, 1}, {512, 1}},      {{1, 2000}, {1, 512}},      {{1, 1}, {512, 512}},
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
      {200, 100, 4, 512, 256},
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

TEST_F(FileTest, Base64IsPaddedWhenThePngLengthIsNotAMultipleOfThree) {
  bool padded_case_seen = false;
  for (int width = 40; width < 48 && !padded_case_seen; ++width) {
    fs::path path = dir.path / ("w" + std::to_string(width) + ".png");
    save(photo_like(width, 30, 3), path);
    auto encoded = encode_image_to_base64(path.native(), 512, 512);
    ASSERT_TRUE(encoded) << encoded.error().message;
    gsize length = 0;
    g_free(g_base64_decode(encoded->c_str(), &length));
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
    Pixels source = photo_like(300, 150, 3);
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

// Mean absolute difference per channel, on colour premultiplied by alpha (colour under
// transparent pixels means nothing) and on alpha itself.
double mean_abs_difference(const Pixels& a, const Pixels& b) {
  double total = 0;
  size_t count = 0;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      double alpha_a = a.bands == 4 ? a.at(x, y, 3) / 255.0 : 1.0;
      double alpha_b = b.bands == 4 ? b.at(x, y, 3) / 255.0 : 1.0;
      for (int band = 0; band < a.bands; ++band) {
        bool is_alpha = a.bands == 4 && band == 3;
        double va = is_alpha ? a.at(x, y, band) : a.at(x, y, band) * alpha_a;
        double vb = is_alpha ? b.at(x, y, band) : b.at(x, y, band) * alpha_b;
        total += std::abs(va - vb);
        ++count;
      }
    }
  }
  return count ? total / static_cast<double>(count) : 0.0;
}

// Both sides run Lanczos3 over the same support; what differs is arithmetic: Pillow
// works in 8-bit premultiplied samples with fixed-point weights, libvips in float.
// That costs well under one level on average (measured: about 0.1 to 0.4). A box or
// bilinear filter on these fixtures is off by 1.5 to 4 levels, and a filter that
// ignores alpha drags the hidden blue into the soft edge, so 0.75 separates the
// right filter from the wrong ones with room to spare.
constexpr double kMaxMeanDifference = 0.75;

TEST_F(FileTest, ResamplesLikeAnIndependentLanczos3) {
  const fs::path script = fs::path(std::getenv("NOTEWICK_SOURCE_DIR") ? std::getenv("NOTEWICK_SOURCE_DIR") : ".") /
                          "src/utils/file/pillow_resize.py";
  if (std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") != 0) GTEST_SKIP() << "python3-pil is missing";
  struct Case {
    const char* name;
    Pixels picture;
  };
  const Case cases[] = {
      {"photo.png", photo_like(1600, 1000, 3)},
      {"photo-small.png", photo_like(1100, 700, 4)},
      {"soft-alpha.png", soft_alpha_disc(1200, 900)},
  };
  for (const Case& c : cases) {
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
    EXPECT_LT(difference, kMaxMeanDifference) << c.name;
  }
}

}  // namespace
}  // namespace nw::file
