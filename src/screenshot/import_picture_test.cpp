#include "screenshot/import_picture.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/app_config.h"
#include "utils/file/test_pictures.h"
#include "utils/file/vips_support.h"

namespace nw::screenshot {
namespace {

namespace fs = std::filesystem;

// A 24 x 16 picture of one colour (a second colour below `page_height` rows, for GIF frames).
file::VipsImageHandle solid(int height, double red, double blue) {
  EXPECT_TRUE(file::start_vips());
  VipsImage* black = nullptr;
  EXPECT_EQ(vips_black(&black, 24, height, "bands", 3, nullptr), 0);
  file::VipsImageHandle base(black);
  VipsImage* coloured = nullptr;
  double add[] = {red, 0, blue};
  EXPECT_EQ(vips_linear(black, &coloured, std::vector<double>{1, 1, 1}.data(), add, 3, nullptr), 0);
  file::VipsImageHandle lin(coloured);
  VipsImage* cast = nullptr;
  EXPECT_EQ(vips_cast_uchar(coloured, &cast, nullptr), 0);
  return file::VipsImageHandle(cast);
}

std::string saved(VipsImage* image, const char* suffix) {
  void* buffer = nullptr;
  size_t size = 0;
  EXPECT_EQ(vips_image_write_to_buffer(image, suffix, &buffer, &size, nullptr), 0) << vips_error_buffer();
  std::string bytes(static_cast<char*>(buffer), size);
  g_free(buffer);
  return bytes;
}

struct Decoded {
  int width = 0, height = 0;
  double red = 0, blue = 0;
};

Decoded decode_png(const std::string& png) {
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  VipsImage* image = vips_image_new_from_buffer(png.data(), png.size(), "", nullptr);
  EXPECT_NE(image, nullptr);
  file::VipsImageHandle held(image);
  double red = 0, blue = 0;
  VipsImage* band = nullptr;
  vips_extract_band(image, &band, 0, nullptr);
  vips_avg(band, &red, nullptr);
  g_object_unref(band);
  vips_extract_band(image, &band, 2, nullptr);
  vips_avg(band, &blue, nullptr);
  g_object_unref(band);
  return {image->Xsize, image->Ysize, red, blue};
}

TEST(PictureAsPng, EachFormatComesOutAsThePngOfItsPixels) {
  auto red = solid(16, 200, 0);
  for (const char* suffix : {".png", ".jpg", ".webp", ".gif"}) {
    SCOPED_TRACE(suffix);
    auto png = picture_as_png(saved(red.get(), suffix));
    ASSERT_TRUE(png) << png.error().message;
    const Decoded out = decode_png(*png);
    EXPECT_EQ(out.width, 24);
    EXPECT_EQ(out.height, 16);
    EXPECT_NEAR(out.red, 200, 6);  // JPEG, WebP and GIF are lossy, a little
    EXPECT_NEAR(out.blue, 0, 6);
  }
}

TEST(PictureAsPng, AnAnimatedGifGivesItsFirstFrame) {
  // Two frames of 24 x 8: red, then blue.
  auto top = solid(8, 200, 0);
  auto bottom = solid(8, 0, 200);
  VipsImage* both = nullptr;
  VipsImage* frames[] = {top.get(), bottom.get()};
  ASSERT_EQ(vips_arrayjoin(frames, &both, 2, "across", 1, nullptr), 0);
  file::VipsImageHandle joined(both);
  vips_image_set_int(both, "page-height", 8);
  auto png = picture_as_png(saved(both, ".gif"));
  ASSERT_TRUE(png) << png.error().message;
  const Decoded out = decode_png(*png);
  EXPECT_EQ(out.height, 8);
  EXPECT_NEAR(out.red, 200, 6);
  EXPECT_NEAR(out.blue, 0, 6);
}

TEST(PictureAsPng, RefusesWhatItCannotTakeInWithAReason) {
  auto red = solid(16, 200, 0);
  const std::string jpeg = saved(red.get(), ".jpg");
  const std::string png = saved(red.get(), ".png");
  struct Case {
    const char* what;
    std::string bytes;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"empty", "", "only PNG, JPEG, WebP or GIF"},
      {"text", "hello, world", "only PNG, JPEG, WebP or GIF"},
      {"SVG", "<svg xmlns='http://www.w3.org/2000/svg' width='9' height='9'/>", "only PNG, JPEG, WebP or GIF"},
      {"BMP", "BM" + std::string(60, '\0'), "only PNG, JPEG, WebP or GIF"},
      {"truncated JPEG", jpeg.substr(0, jpeg.size() / 2), "damaged"},
      {"truncated PNG", png.substr(0, png.size() / 2), "damaged"},
      {"PNG signature, garbage after", png.substr(0, 8) + std::string(200, 'x'), "damaged"},
      {"a header claiming 12,000 x 12,000", file::test_pictures::png_claiming_size(12000, 12000), "40 million"},
      {"over the byte bound", png + std::string(MAX_IMPORT_BYTES, '\0'), "MiB a picture may have"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto out = picture_as_png(c.bytes);
    ASSERT_FALSE(out);
    EXPECT_NE(out.error().message.find(c.reason), std::string::npos) << out.error().message;
  }
}

class ImportFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    g_autofree gchar* made = g_dir_make_tmp("nw-import-XXXXXX", nullptr);
    base_ = made;
    if (const char* old = std::getenv("XDG_DATA_HOME")) old_ = old;
    setenv("XDG_DATA_HOME", base_.c_str(), 1);
  }
  void TearDown() override {
    if (old_.empty())
      unsetenv("XDG_DATA_HOME");
    else
      setenv("XDG_DATA_HOME", old_.c_str(), 1);
    std::error_code ignored;
    fs::remove_all(base_, ignored);
  }
  std::vector<fs::path> written() const {
    std::vector<fs::path> files;
    const fs::path folder = base_ / std::string(config::IDENTIFIER) / "screenshots";
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored)) files.push_back(entry.path());
    return files;
  }
  fs::path base_;
  std::string old_;
};

TEST_F(ImportFolder, APictureIsWrittenAsAScreenshotAndARefusedOneWritesNothing) {
  const fs::path damaged = base_ / "damaged.jpg";
  auto red = solid(16, 200, 0);
  const std::string jpeg = saved(red.get(), ".jpg");
  g_file_set_contents(damaged.c_str(), jpeg.data(), gssize(jpeg.size() / 2), nullptr);
  auto refused = import_picture_file(damaged);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message.rfind("damaged.jpg: ", 0), 0u) << refused.error().message;
  EXPECT_TRUE(written().empty());

  auto missing = import_picture_file(base_ / "missing.png");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, ErrorKind::Io) << missing.error().message;

  // A folder (dropped from a file manager, say) is named as one.
  fs::create_directory(base_ / "Mock-ups");
  auto folder = import_picture_file(base_ / "Mock-ups");
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().message, "Mock-ups: a folder, not a picture: open the pictures in it");

  const fs::path good = base_ / "mock-up.jpg";
  g_file_set_contents(good.c_str(), jpeg.data(), gssize(jpeg.size()), nullptr);
  auto imported = import_picture_file(good);
  ASSERT_TRUE(imported) << imported.error().message;
  ASSERT_EQ(written(), std::vector<fs::path>{*imported});
  EXPECT_EQ(imported->extension(), ".png");
  gchar* content = nullptr;
  gsize size = 0;
  ASSERT_TRUE(g_file_get_contents(imported->c_str(), &content, &size, nullptr));
  const std::string bytes(content, size);
  g_free(content);
  EXPECT_EQ(decode_png(bytes).width, 24);
}

}  // namespace
}  // namespace nw::screenshot
