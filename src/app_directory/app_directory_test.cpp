#include "app_directory/app_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/app_config.h"
#include "core/owned.h"

namespace nw::app_directory {
namespace {

namespace fs = std::filesystem;
using Listing = std::optional<std::vector<std::string>>;

// Points XDG_DATA_HOME at a fresh temporary folder for one test and restores it after.
class AppDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_autofree gchar* made = g_dir_make_tmp("nw-appdir-XXXXXX", nullptr);
    root = made;
    if (const char* old = std::getenv("XDG_DATA_HOME")) saved_xdg = old;
    setenv("XDG_DATA_HOME", root.c_str(), 1);
    screenshots = root / std::string(config::IDENTIFIER) / "screenshots";
  }
  void TearDown() override {
    if (saved_xdg) {
      setenv("XDG_DATA_HOME", saved_xdg->c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
    std::error_code ignored;
    fs::permissions(screenshots, fs::perms::owner_all, ignored);
    fs::remove_all(root, ignored);
  }

  fs::path touch(const std::string& name, time_t seconds = 1'700'000'000, long nanoseconds = 0) {
    fs::create_directories(screenshots);
    fs::path path = screenshots / name;
    std::ofstream(path) << "x";
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    EXPECT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    return path;
  }

  static std::vector<std::string> names(const Listing& listing) {
    std::vector<std::string> result;
    for (const std::string& path : listing.value()) result.push_back(fs::path(path).filename().string());
    return result;
  }

  Listing list() {
    auto listing = list_images_in_directory_sorted("screenshots");
    EXPECT_TRUE(listing) << listing.error().message;
    return listing ? *listing : Listing{};
  }

  fs::path root;
  fs::path screenshots;
  std::optional<std::string> saved_xdg;
};

TEST_F(AppDirectoryTest, DataFolderFollowsXdgDataHomeElseHome) {
  EXPECT_EQ(get_app_directory(std::nullopt), root / std::string(config::IDENTIFIER));
  EXPECT_EQ(get_app_directory("screenshots"), screenshots);
  EXPECT_FALSE(fs::exists(screenshots)) << "looking the folder up creates nothing";

  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  setenv("HOME", "/home/someone", 1);
  for (const char* ignored_value : {"", "relative/data"}) {
    setenv("XDG_DATA_HOME", ignored_value, 1);
    EXPECT_EQ(get_app_directory("screenshots"),
              fs::path("/home/someone/.local/share") / std::string(config::IDENTIFIER) / "screenshots")
        << "XDG_DATA_HOME=" << ignored_value;
  }
  setenv("HOME", home.c_str(), 1);
}

TEST_F(AppDirectoryTest, MissingFolderIsNothingAndEmptyFolderIsAnEmptyList) {
  EXPECT_FALSE(list().has_value());
  EXPECT_EQ(screenshot_files_json().value(), nlohmann::json(nullptr));

  fs::create_directories(screenshots.parent_path());
  std::ofstream(screenshots) << "a file where the folder should be";
  EXPECT_FALSE(list().has_value());
  fs::remove(screenshots);

  fs::create_directories(screenshots);
  EXPECT_EQ(list(), Listing(std::vector<std::string>{}));
  EXPECT_EQ(screenshot_files_json().value(), nlohmann::json::array());
}

TEST_F(AppDirectoryTest, ListsOnlyRegularFilesWithAnImageExtension) {
  int second = 0;
  for (const char* name : {"a.PNG", "b.Jpeg", "c.gif", "d.bmp", "e.webp", "f.txt", "g", "x.png.tmp", ".png", "y."}) {
    touch(name, 1'700'000'100 - second++);
  }
  fs::create_directory(screenshots / "h.png");
  fs::create_symlink(screenshots / "a.PNG", screenshots / "i.png");
  fs::create_symlink(screenshots / "nowhere.png", screenshots / "dangling.png");

  Listing listing = list();
  ASSERT_TRUE(listing);
  EXPECT_EQ(names(listing), (std::vector<std::string>{"a.PNG", "b.Jpeg", "c.gif", "d.bmp"}));
  EXPECT_EQ(listing->front(), (screenshots / "a.PNG").string()) << "entries are full paths";
  EXPECT_EQ(screenshot_files_json().value(), nlohmann::json(*listing));
}

TEST_F(AppDirectoryTest, NewestFirstDownToTheNanosecond) {
  touch("10-00-01.png", 1'700'000'001);
  touch("10-00-03.png", 1'700'000'003);
  touch("10-00-02.png", 1'700'000'002);
  touch("same-second-early.png", 1'700'000'002, 100);
  touch("same-second-late.png", 1'700'000'002, 200);
  touch("epoch.png", 0);
  EXPECT_EQ(names(list()), (std::vector<std::string>{"10-00-03.png", "same-second-late.png", "same-second-early.png",
                                                     "10-00-02.png", "10-00-01.png", "epoch.png"}));
}

TEST_F(AppDirectoryTest, EqualTimesKeepTheFolderOrder) {
  for (int i = 0; i < 12; ++i) touch("tie-" + std::to_string(i * 7919 % 13) + ".png");
  touch("newer.png", 1'700'000'500);

  std::vector<std::string> delivered;
  const nw::UniqueHandle<DIR*, closedir> owned_dir(opendir(screenshots.c_str()));
  DIR* dir = owned_dir.get();
  ASSERT_NE(dir, nullptr);
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name.rfind("tie-", 0) == 0) delivered.push_back(name);
  }

  std::vector<std::string> expected{"newer.png"};
  expected.insert(expected.end(), delivered.begin(), delivered.end());
  EXPECT_EQ(names(list()), expected);
}

TEST_F(AppDirectoryTest, FolderReachedThroughALinkAndNamesThatAreNotUtf8) {
  fs::path real = root / "elsewhere";
  fs::create_directories(real);
  fs::create_directories(screenshots.parent_path());
  fs::create_symlink(real, screenshots);
  std::ofstream(real / "caf\xe9-\xff.png") << "x";
  std::ofstream(real / "a\xE2\x82.png") << "x";
  std::ofstream(real / "ok.png") << "x";

  Listing listing = list();
  ASSERT_TRUE(listing);
  ASSERT_EQ(listing->size(), 3u);
  std::vector<std::string> found = names(listing);
  std::sort(found.begin(), found.end());
  // Each maximal ill-formed subsequence becomes one U+FFFD: a cut-short sequence is one.
  EXPECT_EQ(found[0], "a\xEF\xBF\xBD.png");
  EXPECT_EQ(found[1], "caf\xEF\xBF\xBD-\xEF\xBF\xBD.png");
  for (const std::string& path : *listing) {
    EXPECT_TRUE(g_utf8_validate(path.data(), static_cast<gssize>(path.size()), nullptr));
    EXPECT_EQ(path.rfind(screenshots.string() + "/", 0), 0u) << "paths keep the folder as it was asked for";
  }
  EXPECT_NO_THROW((void)screenshot_files_json().value().dump());
}

TEST_F(AppDirectoryTest, UnreadableFolderIsAnError) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  fs::create_directories(screenshots);
  fs::permissions(screenshots, fs::perms::none);
  auto listing = list_images_in_directory_sorted("screenshots");
  ASSERT_FALSE(listing);
  EXPECT_EQ(listing.error().message, "Failed to read directory");
}

}  // namespace
}  // namespace nw::app_directory
