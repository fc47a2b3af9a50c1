#include "app_directory/results.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>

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
  const std::string bad_paths[] = {
      "", "/shots/", "/shots/.png", "..", "/a/..", ".hidden.png", std::string("a\0b.png", 7)};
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

// What another program may leave under a result's name: refused at once, with the reason, and
// never read whole.
TEST_F(Results, AResultThatIsNoPlainFileOrFarTooLargeIsRefusedAtOnce) {
  const std::string shot = "/shots/hostile.png";
  const fs::path file = folder_ / "hostile.png.html";
  struct Case {
    const char* what;
    std::function<void()> make;
    const char* reason;
  };
  const Case cases[] = {
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, "it is not a regular file"},
      {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", file); }, "it is not a regular file"},
      {"1 GiB",
       [&] {
         std::ofstream(file).close();
         fs::resize_file(file, uint64_t(1) << 30);
       },
       "the file is larger than 32 MiB"},
  };
  for (const Case& c : cases) {
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    c.make();
    auto loading = std::async(std::launch::async, [&] { return load_result(shot); });
    if (loading.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      ADD_FAILURE() << c.what << ": still reading after 5 s";
      ::close(::open(file.c_str(), O_WRONLY | O_NONBLOCK));  // a writer lets a waiting FIFO open end
    }
    auto loaded = loading.get();
    ASSERT_FALSE(loaded.ok()) << c.what;
    EXPECT_EQ(loaded.error().message, std::string("The saved result could not be read: ") + c.reason) << c.what;
  }
  // A result past the bound is not saved either, so what is saved can always be read back.
  EXPECT_FALSE(store_result(shot, std::string(MAX_RESULT_BYTES + 1, 'x')).ok());
  fs::remove_all(folder_);
  ASSERT_TRUE(store_result(shot, std::string(MAX_RESULT_BYTES, 'x')).ok());
  EXPECT_EQ(load_result(shot)->get_ref<const std::string&>().size(), MAX_RESULT_BYTES);
}

}  // namespace
