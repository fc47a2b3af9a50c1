#include "app_directory/screenshot_files.h"

#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app_directory/app_directory.h"
#include "app_directory/results.h"
#include "core/owned.h"
#include "utils/file/test_pictures.h"
#include "utils/file/thumbnail.h"

namespace nw::app_directory {
namespace {

namespace fs = std::filesystem;

TEST(ScreenshotName, KeepsToTheFolderRules) {
  struct Case {
    std::string wanted;
    std::string name;    // empty: refused
    std::string reason;  // part of the refusal
  };
  const Case cases[] = {
      {"login page", "login page.png", ""},
      {"  login page.png \t", "login page.png", ""},
      {"mock-up.jpg", "mock-up.jpg.png", ""},
      {"Übersicht — 2", "Übersicht — 2.png", ""},
      {"", "", "a name is needed"},
      {"   ", "", "a name is needed"},
      {"../outside", "", "folder"},
      {"sub/name", "", "folder"},
      {".hidden", "", "dot"},
      {"..", "", "dot"},
      {".", "", "dot"},
      {std::string("a\0b", 3), "", "control"},
      {"line\nbreak", "", "control"},
      {"\xff\xfe", "", "not valid text"},
      {std::string(251, 'a'), std::string(251, 'a') + ".png", ""},
      {std::string(252, 'a'), "", "255 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wanted);
    auto name = screenshot_name_from(c.wanted);
    if (c.name.empty()) {
      ASSERT_FALSE(name) << *name;
      EXPECT_NE(name.error().message.find(c.reason), std::string::npos) << name.error().message;
      EXPECT_EQ(name.error().kind, ErrorKind::InvalidRequest);
    } else {
      ASSERT_TRUE(name) << name.error().message;
      EXPECT_EQ(*name, c.name);
    }
  }
}

class ScreenshotFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    g_autofree gchar* made = g_dir_make_tmp("nw-files-XXXXXX", nullptr);
    base_ = made;
    if (const char* old = std::getenv("XDG_DATA_HOME")) old_ = old;
    if (const char* old = std::getenv("XDG_CACHE_HOME")) old_cache_ = old;
    setenv("XDG_DATA_HOME", base_.c_str(), 1);
    setenv("XDG_CACHE_HOME", (base_ / "cache").c_str(), 1);
    folder_ = *screenshot_directory();
    fs::create_directories(folder_);
  }
  void TearDown() override {
    if (old_.empty())
      unsetenv("XDG_DATA_HOME");
    else
      setenv("XDG_DATA_HOME", old_.c_str(), 1);
    if (old_cache_.empty())
      unsetenv("XDG_CACHE_HOME");
    else
      setenv("XDG_CACHE_HOME", old_cache_.c_str(), 1);
    fs::remove_all(base_);
  }
  fs::path shot(const std::string& name, bool with_result) {
    fs::path path = folder_ / name;
    std::ofstream(path) << "png";
    if (with_result) {
      EXPECT_TRUE(store_result(path.string(), "<p>kept</p>"));
      auto versions = result_file_path(path.string(), ".versions.json");
      std::ofstream(*versions) << "[]";
      std::ofstream(*result_file_path(path.string(), ".reading.json")) << "{\"kept\":1}";
    }
    return path;
  }
  static std::string text(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The inode of the cached thumbnail the list gets for `path` (0: none could be made), and how
  // many files the cache holds.
  static std::pair<ino_t, size_t> thumbnail_of(const fs::path& path) {
    const fs::path cache = *file::thumbnail_cache_directory();
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd || !file::thumbnail_png(fd.get(), fs::canonical(path), 16, 16, cache)) return {0, 0};
    return {only_cached_inode(), cached_count()};
  }
  static size_t cached_count() {
    const fs::path cache = *file::thumbnail_cache_directory();
    std::error_code none;
    return size_t(std::distance(fs::directory_iterator(cache, none), fs::directory_iterator()));
  }
  static ino_t only_cached_inode() {
    std::error_code none;
    for (const auto& entry : fs::directory_iterator(*file::thumbnail_cache_directory(), none)) {
      struct stat info {};
      if (stat(entry.path().c_str(), &info) == 0) return info.st_ino;
    }
    return 0;
  }
  fs::path picture(const std::string& name) {
    fs::path path = shot(name, true);
    std::ofstream(path, std::ios::binary) << file::test_pictures::png_claiming_size(16, 1);
    return path;
  }
  fs::path base_, folder_;
  std::string old_, old_cache_;
};

TEST_F(ScreenshotFiles, RenameTakesTheResultAlongAndNeverReplaces) {
  const fs::path first = shot("2024-01-01_10-00-00.png", true);
  const fs::path other = shot("taken.png", false);
  auto renamed = rename_screenshot(first, "login");
  ASSERT_TRUE(renamed) << renamed.error().message;
  EXPECT_EQ(*renamed, folder_ / "login.png");
  EXPECT_FALSE(fs::exists(first));
  EXPECT_EQ(load_result(renamed->string())->get<std::string>(), "<p>kept</p>");
  EXPECT_TRUE(fs::exists(*result_file_path(renamed->string(), ".versions.json")));
  EXPECT_EQ(text(*result_file_path(renamed->string(), ".reading.json")), "{\"kept\":1}");
  EXPECT_FALSE(fs::exists(*result_file_path(first.string(), ".reading.json")));

  auto clash = rename_screenshot(*renamed, "taken");
  ASSERT_FALSE(clash);
  EXPECT_NE(clash.error().message.find("is there already"), std::string::npos);
  EXPECT_EQ(text(other), "png");
  EXPECT_TRUE(fs::exists(*renamed));  // nothing half moved
  EXPECT_EQ(load_result(renamed->string())->get<std::string>(), "<p>kept</p>");

  EXPECT_FALSE(rename_screenshot(base_ / "elsewhere.png", "x"));
}

TEST_F(ScreenshotFiles, DeleteIsUndoneWithItsResultOrRemovedForGood) {
  const fs::path path = shot("page.png", true);
  auto token = put_screenshot_aside(path);
  ASSERT_TRUE(token) << token.error().message;
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(load_result(path.string())->is_null());
  EXPECT_FALSE(fs::exists(*result_file_path(path.string(), ".reading.json")));

  auto back = bring_screenshot_back(*token);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, path);
  EXPECT_EQ(text(path), "png");
  EXPECT_EQ(load_result(path.string())->get<std::string>(), "<p>kept</p>");
  EXPECT_TRUE(fs::exists(*result_file_path(path.string(), ".versions.json")));
  EXPECT_EQ(text(*result_file_path(path.string(), ".reading.json")), "{\"kept\":1}");
  EXPECT_FALSE(bring_screenshot_back(*token)) << "undone twice";

  auto again = put_screenshot_aside(path);
  ASSERT_TRUE(again);
  ASSERT_TRUE(remove_put_aside(*again));
  EXPECT_FALSE(bring_screenshot_back(*again));
  EXPECT_FALSE(fs::exists(path));
  EXPECT_FALSE(fs::exists(*result_file_path(path.string(), ".html")));
  EXPECT_FALSE(fs::exists(*result_file_path(path.string(), ".reading.json")));

  for (const char* hostile : {"../screenshots", "", "/tmp", "1/../../x"}) {
    EXPECT_FALSE(bring_screenshot_back(hostile)) << hostile;
    EXPECT_FALSE(remove_put_aside(hostile)) << hostile;
  }
  EXPECT_TRUE(fs::exists(folder_));
}

// The list's cached thumbnail goes with the screenshot: the same cached file is served under the
// new name, back after an undo, and nothing is left once the deletion is final.
TEST_F(ScreenshotFiles, CachedThumbnailsFollowTheScreenshot) {
  const fs::path path = picture("drawn.png");
  const auto [made, count] = thumbnail_of(path);
  ASSERT_NE(made, 0u);
  ASSERT_EQ(count, 1u);

  auto renamed = rename_screenshot(path, "named");
  ASSERT_TRUE(renamed) << renamed.error().message;
  EXPECT_EQ(thumbnail_of(*renamed), std::make_pair(made, size_t(1))) << "made again, or left under the old name";

  auto token = put_screenshot_aside(*renamed);
  ASSERT_TRUE(token);
  ASSERT_TRUE(bring_screenshot_back(*token));
  EXPECT_EQ(thumbnail_of(*renamed), std::make_pair(made, size_t(1))) << "lost with the undo";

  auto final_token = put_screenshot_aside(*renamed);
  ASSERT_TRUE(final_token);
  ASSERT_TRUE(remove_put_aside(*final_token));
  EXPECT_EQ(cached_count(), 0u);

  const fs::path left = picture("left.png");
  ASSERT_NE(thumbnail_of(left).first, 0u);
  ASSERT_TRUE(put_screenshot_aside(left));
  remove_everything_put_aside();
  EXPECT_EQ(cached_count(), 0u) << "left by a deletion that became final at the next start";
}

}  // namespace
}  // namespace nw::app_directory
