// The thumbnail cache on a real folder: made once, made again when the screenshot changes,
// a damaged cache file replaced.
#include "utils/file/thumbnail.h"

#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vips/vips.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/owned.h"
#include "utils/file/picture_crop.h"
#include "utils/file/test_pictures.h"
#include "utils/file/vips_support.h"

namespace nw::file {
namespace {

namespace fs = std::filesystem;

class ThumbnailCache : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(start_vips());
    g_autofree gchar* made = g_dir_make_tmp("nw-thumb-XXXXXX", nullptr);
    root_ = made;
    cache_ = root_ / "cache" / "thumbnails";
    shot_ = root_ / "shot.png";
  }
  void TearDown() override { fs::remove_all(root_); }

  // A PNG of `width` x `height` in one grey `level`, written with a fixed modification time.
  void write_png(int width, int height, double level, time_t seconds = 1'700'000'000) {
    g_autoptr(VipsImage) black = nullptr;
    g_autoptr(VipsImage) grey = nullptr;
    ASSERT_EQ(vips_black(&black, width, height, "bands", 3, nullptr), 0);
    ASSERT_EQ(vips_linear1(black, &grey, 1.0, level, "uchar", TRUE, nullptr), 0);
    ASSERT_EQ(vips_pngsave(grey, shot_.c_str(), nullptr), 0);
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, shot_.c_str(), times, 0), 0);
  }

  Result<std::string> thumbnail(int width = 184, int height = 120) {
    UniqueFd fd(::open(shot_.c_str(), O_RDONLY | O_CLOEXEC));
    EXPECT_TRUE(fd);
    return thumbnail_png(fd.get(), shot_, width, height, cache_);
  }

  std::vector<fs::path> cached() const {
    std::vector<fs::path> files;
    if (fs::exists(cache_)) {
      for (const auto& entry : fs::directory_iterator(cache_)) files.push_back(entry.path());
    }
    return files;
  }

  static ino_t inode(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0);
    return info.st_ino;
  }

  struct Picture {
    int width;
    int height;
    double average;
  };
  static Picture decode(const std::string& png) {
    g_autoptr(VipsImage) image = vips_image_new_from_buffer(png.data(), png.size(), "", nullptr);
    EXPECT_NE(image, nullptr);
    if (image == nullptr) return {};
    double average = -1;
    EXPECT_EQ(vips_avg(image, &average, nullptr), 0);
    return {vips_image_get_width(image), vips_image_get_height(image), average};
  }

  fs::path root_;
  fs::path cache_;
  fs::path shot_;
};

TEST_F(ThumbnailCache, FitsTheBoxWithoutEnlarging) {
  struct Case {
    int width, height, box_width, box_height, expected_width, expected_height;
  };
  const Case cases[] = {
      {2880, 1800, 184, 120, 184, 115},  // wide: the width bounds it
      {400, 2000, 184, 120, 24, 120},    // tall: the height bounds it
      {100, 50, 184, 120, 100, 50},      // small: kept as it is
  };
  for (const Case& c : cases) {
    write_png(c.width, c.height, 128);
    auto png = thumbnail(c.box_width, c.box_height);
    ASSERT_TRUE(png) << png.error().message;
    const Picture picture = decode(*png);
    EXPECT_EQ(picture.width, c.expected_width) << c.width << "x" << c.height;
    EXPECT_EQ(picture.height, c.expected_height) << c.width << "x" << c.height;
    EXPECT_NEAR(picture.average, 128, 1);
  }
  EXPECT_FALSE(thumbnail(8, 120));
  EXPECT_FALSE(thumbnail(184, MAX_THUMBNAIL_SIDE + 1));
}

TEST_F(ThumbnailCache, MadeOnceThenServedFromTheCache) {
  write_png(640, 400, 200);
  auto first = thumbnail();
  ASSERT_TRUE(first);
  ASSERT_EQ(cached().size(), 1u);
  const ino_t made = inode(cached()[0]);

  auto second = thumbnail();
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, *first);
  ASSERT_EQ(cached().size(), 1u);
  EXPECT_EQ(inode(cached()[0]), made) << "the cached file was written again";
}

TEST_F(ThumbnailCache, MadeAgainWhenTheScreenshotChanges) {
  write_png(640, 400, 200, 1'700'000'000);
  auto before = thumbnail();
  ASSERT_TRUE(before);
  write_png(640, 400, 30, 1'700'000'100);
  auto after = thumbnail();
  ASSERT_TRUE(after);
  EXPECT_NEAR(decode(*after).average, 30, 1);
  EXPECT_EQ(cached().size(), 2u);
}

TEST_F(ThumbnailCache, ADamagedCacheFileIsReplacedNotServed) {
  write_png(640, 400, 90);
  auto good = thumbnail();
  ASSERT_TRUE(good);
  ASSERT_EQ(cached().size(), 1u);
  const fs::path file = cached()[0];

  const std::string damages[] = {
      good->substr(0, good->size() / 2),  // cut short
      std::string(good->size(), 'x'),     // not a picture
      "",                                 // empty
  };
  for (const std::string& damaged : damages) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << damaged;
    auto served = thumbnail();
    ASSERT_TRUE(served);
    EXPECT_EQ(*served, *good) << "damage of " << damaged.size() << " bytes";
    std::ifstream in(file, std::ios::binary);
    const std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(now, *good) << "the damaged file stays";
  }
}

TEST_F(ThumbnailCache, AFileThatIsNoPictureIsAnErrorAndCachesNothing) {
  std::ofstream(shot_) << "not a png";
  EXPECT_FALSE(thumbnail());
  EXPECT_TRUE(cached().empty());
}

// At start the list asks for thumbnails that are cached already, on worker threads, before
// anything else has used libvips. Reading a cached file must not be what starts it: libvips
// starts itself on first use, unsettled and unguarded, and a second thread starting it then
// found its types half made (a crash in 3 of 5 warm starts). Each step runs in a process of its
// own, as a fresh start of the program would.
TEST(ThumbnailCacheAtStart, AWarmCacheIsReadOnlyAfterTheProgramStartedTheImageLibrary) {
  if (vips_get_argv0() != nullptr) GTEST_SKIP() << "libvips is started in this process already: run this test alone";
  g_autofree gchar* made = g_dir_make_tmp("nw-thumb-XXXXXX", nullptr);
  const fs::path root = made;
  const fs::path shot = root / "shot.png";
  const fs::path cache = root / "cache";
  const auto thumbnail = [&] {
    UniqueFd fd(::open(shot.c_str(), O_RDONLY | O_CLOEXEC));
    return thumbnail_png(fd.get(), shot, 184, 120, cache);
  };
  const auto in_child = [](const auto& step) {
    const pid_t child = fork();
    if (child == 0) _exit(step());
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  };

  ASSERT_EQ(in_child([&] {
              g_autoptr(VipsImage) grey = nullptr;
              if (!start_vips() || vips_black(&grey, 640, 400, "bands", 3, nullptr) != 0 ||
                  vips_pngsave(grey, shot.c_str(), nullptr) != 0)
                return 1;
              return thumbnail() ? 0 : 2;
            }),
            0);
  ASSERT_EQ(fs::exists(cache) ? std::distance(fs::directory_iterator(cache), fs::directory_iterator()) : 0, 1);
  const fs::path cached = fs::directory_iterator(cache)->path();
  struct stat before {};
  ASSERT_EQ(stat(cached.c_str(), &before), 0);

  // 0: served from the cache by libvips as the program sets it up (its operation cache off).
  EXPECT_EQ(in_child([&] {
              if (!thumbnail()) return 1;
              return vips_cache_get_max() == 0 ? 0 : 3;
            }),
            0)
      << "1: no thumbnail; 3: libvips was started by its own first use, not by the program";
  struct stat after {};
  ASSERT_EQ(stat(cached.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "the warm cache was made again instead of served";
  fs::remove_all(root);
}

// A picture's size is read from its header before any pixel: one that claims 12,000 x 12,000
// pixels in a few hundred bytes makes no thumbnail and reaches the page not at all.
TEST_F(ThumbnailCache, APictureClaimingTooManyPixelsIsRefusedByItsHeader) {
  std::ofstream(shot_, std::ios::binary) << test_pictures::png_claiming_size(12000, 12000);
  const std::string reason = "the picture is 12000 x 12000 pixels, more than the 40 million a picture may have";
  auto made = thumbnail();
  ASSERT_FALSE(made.ok());
  EXPECT_NE(made.error().message.find(reason), std::string::npos) << made.error().message;
  UniqueFd fd(::open(shot_.c_str(), O_RDONLY | O_CLOEXEC));
  auto page = picture_for_page(fd.get(), shot_, cache_);
  ASSERT_FALSE(page.ok());
  EXPECT_NE(page.error().message.find(reason), std::string::npos) << page.error().message;
  EXPECT_TRUE(cached().empty());
}

// The page is given a screenshot as it is up to MAX_PAGE_PICTURE_SIDE a side, else one fitted
// into it, so its process never decodes a larger one.
TEST_F(ThumbnailCache, ThePageGetsAPictureFittedIntoItsBound) {
  struct Case {
    int width;
    int height;
    std::optional<std::pair<int, int>> given;  // nothing: the file itself
  };
  const Case cases[] = {
      {4096, 1000, std::nullopt},
      {6000, 1500, std::pair{4096, 1024}},
      {1000, 8192, std::pair{500, 4096}},
  };
  for (const Case& c : cases) {
    write_png(c.width, c.height, 128);
    UniqueFd fd(::open(shot_.c_str(), O_RDONLY | O_CLOEXEC));
    auto page = picture_for_page(fd.get(), shot_, cache_);
    ASSERT_TRUE(page.ok()) << page.error().message;
    ASSERT_EQ(page->has_value(), c.given.has_value()) << c.width << "x" << c.height;
    if (!c.given) continue;
    const Picture picture = decode(**page);
    EXPECT_EQ(std::pair(picture.width, picture.height), *c.given);
    EXPECT_NEAR(picture.average, 128, 1);
  }
}

// A picture region is cut from the screenshot's own pixels at its box, the box brought within the
// picture. Each pixel of the fixture holds its x and y, so the crop's averages tell where it came from.
TEST_F(ThumbnailCache, APictureRegionIsCutAtItsBoxWithinThePicture) {
  g_autoptr(VipsImage) xy = nullptr;
  g_autoptr(VipsImage) bytes = nullptr;
  ASSERT_EQ(vips_xyz(&xy, 200, 100, nullptr), 0);
  ASSERT_EQ(vips_cast_uchar(xy, &bytes, nullptr), 0);
  ASSERT_EQ(vips_pngsave(bytes, shot_.c_str(), nullptr), 0);
  struct Case {
    int x, y, width, height;
    int expected_width, expected_height;
    double x_average, y_average;  // 0: refused
  };
  const Case cases[] = {
      {10, 20, 5, 5, 5, 5, 12, 22},         {190, 90, 40, 40, 10, 10, 194.5, 94.5},  // past the right and bottom edges
      {-10, -10, 20, 20, 10, 10, 4.5, 4.5},                                          // before the left and top
      {200, 0, 10, 10, 0, 0, 0, 0},                                                  // wholly outside
      {10, 10, 0, 5, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    UniqueFd fd(::open(shot_.c_str(), O_RDONLY | O_CLOEXEC));
    auto png = picture_crop_png(fd.get(), c.x, c.y, c.width, c.height);
    if (c.expected_width == 0) {
      EXPECT_FALSE(png);
      continue;
    }
    ASSERT_TRUE(png) << png.error().message;
    g_autoptr(VipsImage) crop = vips_image_new_from_buffer(png->data(), png->size(), "", nullptr);
    ASSERT_NE(crop, nullptr);
    EXPECT_EQ(vips_image_get_width(crop), c.expected_width);
    EXPECT_EQ(vips_image_get_height(crop), c.expected_height);
    double x_average = 0, y_average = 0;
    g_autoptr(VipsImage) x_band = nullptr;
    g_autoptr(VipsImage) y_band = nullptr;
    ASSERT_EQ(vips_extract_band(crop, &x_band, 0, nullptr), 0);
    ASSERT_EQ(vips_extract_band(crop, &y_band, 1, nullptr), 0);
    ASSERT_EQ(vips_avg(x_band, &x_average, nullptr), 0);
    ASSERT_EQ(vips_avg(y_band, &y_average, nullptr), 0);
    EXPECT_DOUBLE_EQ(x_average, c.x_average);
    EXPECT_DOUBLE_EQ(y_average, c.y_average);
  }
  EXPECT_FALSE(picture_crop_png(-1, 0, 0, 5, 5));
}

}  // namespace
}  // namespace nw::file
