#include "app_directory/screenshot_files.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app_directory/app_directory.h"
#include "app_directory/results.h"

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
    setenv("XDG_DATA_HOME", base_.c_str(), 1);
    folder_ = *screenshot_directory();
    fs::create_directories(folder_);
  }
  void TearDown() override {
    if (old_.empty())
      unsetenv("XDG_DATA_HOME");
    else
      setenv("XDG_DATA_HOME", old_.c_str(), 1);
    fs::remove_all(base_);
  }
  fs::path shot(const std::string& name, bool with_result) {
    fs::path path = folder_ / name;
    std::ofstream(path) << "png";
    if (with_result) {
      EXPECT_TRUE(store_result(path.string(), "<p>kept</p>"));
      auto versions = result_file_path(path.string(), ".versions.json");
      std::ofstream(*versions) << "[]";
    }
    return path;
  }
  static std::string text(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path base_, folder_;
  std::string old_;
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

  auto back = bring_screenshot_back(*token);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, path);
  EXPECT_EQ(text(path), "png");
  EXPECT_EQ(load_result(path.string())->get<std::string>(), "<p>kept</p>");
  EXPECT_TRUE(fs::exists(*result_file_path(path.string(), ".versions.json")));
  EXPECT_FALSE(bring_screenshot_back(*token)) << "undone twice";

  auto again = put_screenshot_aside(path);
  ASSERT_TRUE(again);
  ASSERT_TRUE(remove_put_aside(*again));
  EXPECT_FALSE(bring_screenshot_back(*again));
  EXPECT_FALSE(fs::exists(path));
  EXPECT_FALSE(fs::exists(*result_file_path(path.string(), ".html")));

  for (const char* hostile : {"../screenshots", "", "/tmp", "1/../../x"}) {
    EXPECT_FALSE(bring_screenshot_back(hostile)) << hostile;
    EXPECT_FALSE(remove_put_aside(hostile)) << hostile;
  }
  EXPECT_TRUE(fs::exists(folder_));
}

}  // namespace
}  // namespace nw::app_directory
