#include "app_directory/page_pictures.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app_directory/app_directory.h"
#include "app_directory/results.h"
#include "app_directory/screenshot_files.h"

namespace nw::app_directory {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class PagePictures : public ::testing::Test {
 protected:
  void SetUp() override {
    g_autofree gchar* made = g_dir_make_tmp("nw-page-XXXXXX", nullptr);
    base_ = made;
    if (const char* old = std::getenv("XDG_DATA_HOME")) old_ = old;
    setenv("XDG_DATA_HOME", base_.c_str(), 1);
    folder_ = *screenshot_directory();
    fs::create_directories(folder_);
    for (const char* name : {"wide.png", "narrow.png", "part.png"}) std::ofstream(folder_ / name) << "png";
  }
  void TearDown() override {
    if (old_.empty())
      unsetenv("XDG_DATA_HOME");
    else
      setenv("XDG_DATA_HOME", old_.c_str(), 1);
    fs::remove_all(base_);
  }
  std::string shot(const char* name) const { return (folder_ / name).string(); }
  fs::path base_, folder_;
  std::string old_;
};

// Kept with the first, read back in order; a screenshot gone since is left out, and a result
// left with one screenshot is of that one alone.
TEST_F(PagePictures, AreKeptWithTheFirstInOrderAndReadBackWithoutThoseGone) {
  EXPECT_TRUE(page_pictures(shot("wide.png"))->is_null());
  ASSERT_TRUE(keep_page_pictures({shot("wide.png"), shot("narrow.png"), shot("part.png")}, false));
  EXPECT_EQ(
      *page_pictures(shot("wide.png")),
      (json{{"arrangement", "widths"}, {"screenshots", {shot("wide.png"), shot("narrow.png"), shot("part.png")}}}));
  EXPECT_TRUE(page_pictures(shot("narrow.png"))->is_null()) << "kept with the first only";

  fs::remove(folder_ / "part.png");
  EXPECT_EQ((*page_pictures(shot("wide.png")))["screenshots"], (json{shot("wide.png"), shot("narrow.png")}));
  fs::remove(folder_ / "narrow.png");
  EXPECT_TRUE(page_pictures(shot("wide.png"))->is_null());

  EXPECT_FALSE(keep_page_pictures({shot("wide.png")}, true));
}

TEST_F(PagePictures, GoWithARenameAndAreForgotten) {
  ASSERT_TRUE(keep_page_pictures({shot("wide.png"), shot("narrow.png")}, true));
  auto renamed = rename_screenshot(shot("wide.png"), "desktop");
  ASSERT_TRUE(renamed);
  const json kept = *page_pictures(renamed->string());
  EXPECT_EQ(kept, (json{{"arrangement", "parts"}, {"screenshots", {renamed->string(), shot("narrow.png")}}}));
  forget_page_pictures(renamed->string());
  EXPECT_TRUE(page_pictures(renamed->string())->is_null());
}

// Names written by hand (or by anything else) never reach outside the folder.
TEST_F(PagePictures, NamesOutsideTheFolderAreLeftOut) {
  fs::create_directories(base_ / "io.notewick.Notewick" / "results");
  std::ofstream(*result_file_path(shot("wide.png"), PAGE_PICTURES_SUFFIX))
      << R"({"arrangement":"widths","screenshots":["wide.png","../../../etc/passwd","/etc/hosts",".hidden",7,"narrow.png"]})";
  EXPECT_EQ((*page_pictures(shot("wide.png")))["screenshots"], (json{shot("wide.png"), shot("narrow.png")}));
  std::ofstream(*result_file_path(shot("wide.png"), PAGE_PICTURES_SUFFIX)) << "not json";
  EXPECT_TRUE(page_pictures(shot("wide.png"))->is_null());
}

}  // namespace
}  // namespace nw::app_directory
