#include "app_directory/results.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace nw::app_directory;
using nlohmann::json;
namespace fs = std::filesystem;

class Results : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = fs::temp_directory_path() / ("results-" + std::to_string(getpid()));
    fs::remove_all(data_);
    setenv("XDG_DATA_HOME", data_.c_str(), 1);
    folder_ = data_ / "io.notewick.Notewick" / "results";
  }
  void TearDown() override { fs::remove_all(data_); }
  fs::path data_;
  fs::path folder_;
};

TEST_F(Results, StoredMarkupComesBackByScreenshotAndIsListed) {
  const std::string shot = "/home/u/.local/share/io.notewick.Notewick/screenshots/2024-03-07_09-05-42.png";
  EXPECT_EQ(*load_result(shot), nullptr);
  EXPECT_EQ(*result_files_json(), json::array());

  ASSERT_TRUE(store_result(shot, "<div class=\"text-red-500\">\xc3\xa9</div>").ok());
  ASSERT_TRUE(store_result("/elsewhere/a b.png", "first").ok());
  ASSERT_TRUE(store_result("/elsewhere/a b.png", "second").ok());  // replaced whole
  EXPECT_EQ(*load_result(shot), "<div class=\"text-red-500\">\xc3\xa9</div>");
  EXPECT_EQ(*load_result("a b.png"), "second");
  EXPECT_TRUE(fs::is_regular_file(folder_ / "2024-03-07_09-05-42.png.html"));

  std::ofstream(folder_ / ".hidden.png.html") << "x";
  fs::create_directories(folder_ / "folder.png.html");
  std::ofstream(folder_ / "notes.txt") << "x";
  EXPECT_EQ(*result_files_json(), json({"2024-03-07_09-05-42.png", "a b.png"}));
}

TEST_F(Results, OnlyPlainFileNamesAreAccepted) {
  const std::string bad_paths[] = {"", "/shots/", "/shots/.png", "..", "/a/..", ".hidden.png", std::string("a\0b.png", 7)};
  for (const std::string& bad : bad_paths) {
    EXPECT_FALSE(store_result(bad, "x").ok()) << bad;
    EXPECT_FALSE(load_result(bad).ok()) << bad;
  }
  EXPECT_FALSE(fs::exists(folder_));
  // Whatever folders the path names, only its last part is used: nothing lands outside the folder.
  ASSERT_TRUE(store_result("../../escape.png", "x").ok());
  EXPECT_TRUE(fs::exists(folder_ / "escape.png.html"));
  EXPECT_EQ(std::distance(fs::recursive_directory_iterator(data_), fs::recursive_directory_iterator()), 3);
}

}  // namespace
