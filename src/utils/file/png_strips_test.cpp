// The strip-wise PNG writer: every file is checked chunk by chunk (CRCs, one zlib stream across the
// IDAT chunks whose Adler-32 zlib itself verifies) and decoded by libvips, the reader the list,
// the thumbnails and the read-back use.
#include "utils/file/png_strips.h"

#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vips/vips.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/owned.h"
#include "utils/file/png_scale.h"
#include "utils/file/vips_support.h"

namespace nw::file {
namespace {

namespace fs = std::filesystem;

// Flat areas, edges and noise, like a screenshot of an interface with a photo in it.
std::vector<uint8_t> picture(uint32_t width, uint32_t height) {
  std::vector<uint8_t> pixels(size_t(width) * height * 4);
  std::mt19937 random(width * 31 + height);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* p = &pixels[(size_t(y) * width + x) * 4];
      const bool noisy = x > width / 2;
      p[0] = noisy ? uint8_t(random()) : uint8_t(x * 7);
      p[1] = noisy ? uint8_t(random()) : uint8_t(y);
      p[2] = uint8_t((x / 16 + y / 16) % 2 ? 200 : 30);
      p[3] = uint8_t(255 - (x % 3));
    }
  }
  return pixels;
}

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

struct Chunks {
  std::vector<std::string> types;
  std::vector<uint8_t> idat;  // the IDAT chunks' data, joined
  std::vector<std::string> texts;
};

// Walks the file's chunks; a wrong length or CRC fails the test.
Chunks read_chunks(const std::string& file) {
  Chunks chunks;
  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  EXPECT_GE(file.size(), 8u);
  EXPECT_EQ(std::memcmp(file.data(), kSignature, 8), 0);
  size_t at = 8;
  while (at + 12 <= file.size()) {
    const auto* p = reinterpret_cast<const uint8_t*>(file.data()) + at;
    const uint32_t length = be32(p);
    if (at + 12 + length > file.size()) break;
    const std::string type(file.data() + at + 4, 4);
    EXPECT_EQ(crc32(crc32(0, nullptr, 0), p + 4, 4 + length), be32(p + 8 + length)) << "CRC of " << type;
    chunks.types.push_back(type);
    if (type == "IDAT") chunks.idat.insert(chunks.idat.end(), p + 8, p + 8 + length);
    if (type == "tEXt") chunks.texts.emplace_back(file.data() + at + 8, length);
    at += 12 + length;
  }
  EXPECT_EQ(at, file.size()) << "the chunks end where the file ends";
  return chunks;
}

class PngStrips : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(start_vips());
    g_autofree gchar* made = g_dir_make_tmp("nw-png-strips-XXXXXX", nullptr);
    dir_ = made;
  }
  void TearDown() override { fs::remove_all(dir_); }

  Result<void> write(const fs::path& path, const RgbaPixels& pixels, std::span<const PngText> texts, unsigned strips) {
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    EXPECT_TRUE(fd);
    return write_rgba_png(fd.get(), pixels, 1, texts, strips);
  }

  fs::path dir_;
};

TEST_F(PngStrips, EveryStripLayoutDecodesToTheSamePixels) {
  struct Case {
    uint32_t width, height;
    unsigned strips;
    size_t idat_chunks;  // strips are at least 256 KiB of pixels and at least one row
  } const cases[] = {
      {1, 1, 1, 1},     {1, 1, 4, 1},      {3, 2, 8, 1},       {700, 500, 1, 1}, {700, 500, 2, 2},
      {701, 499, 3, 3}, {1920, 300, 8, 8}, {1920, 1080, 2, 2}, {70000, 3, 8, 3},  // more strips wanted than rows: one
                                                                                  // row each
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " in " << c.strips << " strips");
    const auto pixels = picture(c.width, c.height);
    const fs::path path = dir_ / "picture.png";
    auto written = write(path, {pixels.data(), c.width, c.height}, {}, c.strips);
    ASSERT_TRUE(written.ok()) << written.error().message;

    std::ifstream in(path, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const Chunks chunks = read_chunks(file);
    ASSERT_GE(chunks.types.size(), 3u);
    EXPECT_EQ(chunks.types.front(), "IHDR");
    EXPECT_EQ(chunks.types.back(), "IEND");
    EXPECT_EQ(size_t(std::count(chunks.types.begin(), chunks.types.end(), "IDAT")), c.idat_chunks);

    // One zlib stream: uncompress checks its header and its Adler-32 against the unfiltered rows.
    const size_t row_bytes = size_t(c.width) * 4 + 1;
    std::vector<uint8_t> rows(row_bytes * c.height + 1);
    uLongf length = uLongf(rows.size());
    ASSERT_EQ(uncompress(rows.data(), &length, chunks.idat.data(), uLong(chunks.idat.size())), Z_OK);
    ASSERT_EQ(length, row_bytes * c.height);

    g_autoptr(VipsImage) image = vips_image_new_from_file(path.c_str(), "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
    ASSERT_NE(image, nullptr) << vips_error_buffer();
    EXPECT_EQ(vips_image_get_bands(image), 4);
    EXPECT_EQ(vips_image_get_format(image), VIPS_FORMAT_UCHAR);
    size_t size = 0;
    g_autofree auto* decoded = static_cast<uint8_t*>(vips_image_write_to_memory(image, &size));
    ASSERT_EQ(size, pixels.size());
    EXPECT_EQ(std::memcmp(decoded, pixels.data(), size), 0) << "the decoded pixels differ";
  }
}

TEST_F(PngStrips, KeepsTheTextChunksThatTheScaleIsReadFrom) {
  const auto pixels = picture(1200, 400);
  const fs::path path = dir_ / "scaled.png";
  const PngText texts[] = {{kScaleKeyword, "2"}, {"Comment", "second"}};
  ASSERT_TRUE(write(path, {pixels.data(), 1200, 400}, texts, 2).ok());
  std::ifstream in(path, std::ios::binary);
  const Chunks chunks =
      read_chunks(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  EXPECT_EQ(chunks.texts,
            (std::vector<std::string>{std::string(kScaleKeyword) + '\0' + "2", std::string("Comment\0second", 14)}));
  g_autoptr(VipsImage) image = vips_image_new_from_file(path.c_str(), nullptr);
  ASSERT_NE(image, nullptr) << vips_error_buffer();
  EXPECT_EQ(png_scale(image), 2);
}

// The recorded scale is read as the writer wrote it, in the C locale; anything else is 1.
TEST_F(PngStrips, TheRecordedScaleKeepsItsFractionAndNonsenseReadsAsOne) {
  const std::pair<const char*, double> cases[] = {{"1", 1},   {"2", 2},    {"1.5", 1.5}, {"1.25", 1.25}, {"1.67", 1.67},
                                                  {"8", 8},   {"1,5", 1},  {"1.5x", 1},  {"", 1},        {"abc", 1},
                                                  {"0.5", 1}, {"0", 1},    {"-2", 1},    {"9", 1},       {"nan", 1},
                                                  {"inf", 1}, {"1e400", 1}};
  const auto pixels = picture(4, 4);
  for (const auto& [text, scale] : cases) {
    const fs::path path = dir_ / "scale.png";
    const PngText texts[] = {{kScaleKeyword, text}};
    ASSERT_TRUE(write(path, {pixels.data(), 4, 4}, texts, 1).ok());
    g_autoptr(VipsImage) image = vips_image_new_from_file(path.c_str(), nullptr);
    ASSERT_NE(image, nullptr) << vips_error_buffer();
    EXPECT_EQ(png_scale(image), scale) << '"' << text << '"';
  }
}

TEST_F(PngStrips, ReportsAWriteThatFailsAndRefusesAnEmptyPicture) {
  const auto pixels = picture(800, 600);
  UniqueFd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
  ASSERT_TRUE(full);
  auto written = write_rgba_png(full.get(), {pixels.data(), 800, 600}, 1, {}, 2);
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().message, std::string("cannot write the PNG: ") + g_strerror(ENOSPC));

  for (const RgbaPixels& empty :
       {RgbaPixels{pixels.data(), 0, 600}, RgbaPixels{pixels.data(), 800, 0}, RgbaPixels{nullptr, 800, 600}}) {
    auto refused = write(dir_ / "empty.png", empty, {}, 2);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, "cannot encode an empty or oversized picture as PNG");
  }
}

}  // namespace
}  // namespace nw::file
