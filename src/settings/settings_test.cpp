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
#include <sstream>
#include <tuple>

#include "settings/capture_settings.h"
#include "settings/service_settings.h"
#include "settings/settings_file.h"

namespace {

using namespace nw::settings;
using nlohmann::json;
namespace fs = std::filesystem;

class Settings : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv(BASE_URL_VARIABLE);
    unsetenv(MODEL_VARIABLE);
    home_ = fs::temp_directory_path() / ("settings-" + std::to_string(getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(home_);
    setenv("XDG_CONFIG_HOME", home_.c_str(), 1);
    file_ = home_ / "io.notewick.Notewick" / "settings.json";
  }
  void TearDown() override { fs::remove_all(home_); }
  void write_file(const std::string& text) {
    fs::create_directories(file_.parent_path());
    std::ofstream(file_) << text;
  }
  static std::string read(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path home_;
  fs::path file_;
};

TEST_F(Settings, EnvironmentThenFileThenDefaults) {
  struct Case {
    const char* env_url;
    const char* env_model;
    const char* file;
    json expected;  // baseUrl, model, imageSize, fromEnvironment.baseUrl, fromEnvironment.model, maxOutputTokens,
                    // variantModels
  };
  const json none = json::array();
  const Case cases[] = {
      {nullptr, nullptr, nullptr, {"https://api.openai.com/v1", "gpt-4o", 2048, false, false, 16384, none}},
      // A file of an earlier version (no models for variants) loads as it was.
      {nullptr,
       nullptr,
       R"({"baseUrl":"http://127.0.0.1:11434/v1/","model":"llava","imageSize":512,"maxOutputTokens":120})",
       {"http://127.0.0.1:11434/v1", "llava", 512, false, false, 120, none}},
      {nullptr,
       nullptr,
       R"({"model":"llava","variantModels":["qwen2.5vl","gemma3"]})",
       {"https://api.openai.com/v1", "llava", 2048, false, false, 16384, json::array({"qwen2.5vl", "gemma3"})}},
      // The environment's model leads; the listed ones still follow it.
      {"https://env.example/v1",
       "env-model",
       R"({"baseUrl":"http://localhost:1/v1","model":"llava","variantModels":["b"]})",
       {"https://env.example/v1", "env-model", 2048, true, true, 16384, json::array({"b"})}},
      // Empty variables count as unset; members of the wrong kind or value count as absent.
      {"",
       "",
       R"({"baseUrl":7,"model":"","imageSize":1000,"maxOutputTokens":8,"variantModels":"b"})",
       {"https://api.openai.com/v1", "gpt-4o", 2048, false, false, 16384, none}},
      // Names that are no names are left out of the list, and it holds three at most.
      {nullptr,
       nullptr,
       R"({"maxOutputTokens":120.5,"variantModels":["b","",7,null,"c","d","e"]})",
       {"https://api.openai.com/v1", "gpt-4o", 2048, false, false, 16384, json::array({"b", "c", "d"})}},
  };
  for (const Case& c : cases) {
    fs::remove_all(home_);
    if (c.env_url)
      setenv(BASE_URL_VARIABLE, c.env_url, 1);
    else
      unsetenv(BASE_URL_VARIABLE);
    if (c.env_model)
      setenv(MODEL_VARIABLE, c.env_model, 1);
    else
      unsetenv(MODEL_VARIABLE);
    if (c.file) write_file(c.file);
    auto loaded = load_service_settings();
    ASSERT_TRUE(loaded.ok());
    json expected = {{"baseUrl", c.expected[0]},
                     {"model", c.expected[1]},
                     {"variantModels", c.expected[6]},
                     {"imageSize", c.expected[2]},
                     {"maxOutputTokens", c.expected[5]},
                     {"fromEnvironment", {{"baseUrl", c.expected[3]}, {"model", c.expected[4]}}},
                     {"notice", nullptr}};
    EXPECT_EQ(*loaded, expected) << (c.file ? c.file : "no file");
    EXPECT_EQ(current_service_settings().base_url, c.expected[0].get<std::string>());
  }
}

TEST_F(Settings, ADamagedFileIsKeptAsideWithANotice) {
  for (const std::string& damaged : {std::string("{\"baseUrl\": \"http://127.0.0.1:1/v1\""), std::string("[1, 2]"),
                                     std::string("\xff\xfe garbage")}) {
    fs::remove_all(home_);
    write_file(damaged);
    // A reader without a notice neither moves the file nor fails.
    EXPECT_EQ(current_service_settings().model, "gpt-4o");
    EXPECT_TRUE(fs::exists(file_));

    auto loaded = load_service_settings();
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ((*loaded)["baseUrl"], "https://api.openai.com/v1");
    EXPECT_EQ((*loaded)["notice"],
              "The settings file was damaged; it was kept as settings.json.bad and the defaults are used.");
    EXPECT_FALSE(fs::exists(file_));
    EXPECT_EQ(read(fs::path(file_) += ".bad"), damaged);
    EXPECT_EQ((*load_service_settings())["notice"], nullptr);
  }
}

// What another program may leave as the settings file is kept aside like a damaged one, at once:
// a FIFO kept the app from starting (the open waited for a writer), a huge file was read whole.
TEST_F(Settings, ASettingsFileThatIsNoPlainFileOrFarTooLargeIsKeptAsideAtOnce) {
  struct Case {
    const char* what;
    std::function<void()> make;
  };
  const Case cases[] = {
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(file_.c_str(), 0600), 0); }},
      {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", file_); }},
      {"1 GiB",
       [&] {
         std::ofstream(file_).close();
         fs::resize_file(file_, uint64_t(1) << 30);
       }},
  };
  for (const Case& c : cases) {
    fs::remove_all(home_);
    fs::create_directories(file_.parent_path());
    c.make();
    auto loading = std::async(std::launch::async, [] { return load_service_settings(); });
    if (loading.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      ADD_FAILURE() << c.what << ": still reading after 5 s";
      ::close(::open(file_.c_str(), O_WRONLY | O_NONBLOCK));  // a writer lets a waiting FIFO open end
    }
    auto loaded = loading.get();
    ASSERT_TRUE(loaded.ok()) << c.what;
    EXPECT_EQ((*loaded)["notice"],
              "The settings file was damaged; it was kept as settings.json.bad and the defaults are used.")
        << c.what;
    EXPECT_FALSE(fs::exists(fs::symlink_status(file_))) << c.what;
    EXPECT_TRUE(update_settings({{"model", "m"}}).ok()) << c.what;
    EXPECT_EQ(current_service_settings().model, "m") << c.what;
  }
}

TEST_F(Settings, StoringKeepsOtherMembersAndWritesAtomically) {
  write_file(R"({"keepRunning": true, "model": "old", "nested": {"a": [1]}})");
  ASSERT_TRUE(
      store_service_settings(
          {{"baseUrl", "http://[::1]:8080/v1/"}, {"imageSize", 512}, {"variantModels", json::array({"b", "c"})}})
          .ok());
  ASSERT_TRUE(update_settings({{"keepRunning", false}}).ok());
  json stored = json::parse(read(file_));
  EXPECT_EQ(stored, json::parse(R"({"keepRunning": false, "model": "old", "nested": {"a": [1]},
                                   "baseUrl": "http://[::1]:8080/v1", "imageSize": 512,
                                   "variantModels": ["b", "c"]})"));
  // An empty list is how the page removes them.
  ASSERT_TRUE(store_service_settings({{"variantModels", json::array()}}).ok());
  EXPECT_EQ(current_service_settings().variant_models, std::vector<std::string>{});
  // Only the file itself is left in the folder: no temporary files.
  EXPECT_EQ(std::distance(fs::directory_iterator(file_.parent_path()), fs::directory_iterator()), 1);
  EXPECT_EQ(fs::status(file_).permissions() & fs::perms::others_read, fs::perms::none);
}

TEST_F(Settings, BadValuesAreRefusedAndChangeNothing) {
  write_file(R"({"model":"kept"})");
  struct Case {
    json settings;
    std::string error;
  };
  const Case cases[] = {
      {{{"baseUrl", "http://example.com/v1"}},
       "The service address cannot be used: refused url (http://example.com/v1): plain http is allowed only for a "
       "loopback host (127.0.0.0/8, ::1, localhost)"},
      {{{"baseUrl", "ftp://127.0.0.1/v1"}},
       "The service address cannot be used: refused url (ftp://127.0.0.1/v1): only https addresses are supported"},
      {{{"baseUrl", ""}}, "The service address is empty"},
      {{{"model", "gpt-4o"}, {"baseUrl", 5}}, "The service address must be a text"},
      {{{"model", ""}}, "The model must be a name"},
      {{{"variantModels", "b"}}, "The models for variants must be a list of up to 3 names"},
      {{{"variantModels", json::array({"b", ""})}}, "The models for variants must be a list of up to 3 names"},
      {{{"variantModels", json::array({"b", "c", "d", "e"})}},
       "The models for variants must be a list of up to 3 names"},
      {{{"imageSize", 1024}}, "The image size must be 512 or 2048"},
      {{{"imageSize", "512"}}, "The image size must be 512 or 2048"},
      {{{"maxOutputTokens", 15}}, "The output cap must be a whole number of tokens from 16 to 32768"},
      {{{"maxOutputTokens", 40000}}, "The output cap must be a whole number of tokens from 16 to 32768"},
      {json::array(), "The settings to store must be an object"},
  };
  for (const Case& c : cases) {
    auto stored = store_service_settings(c.settings);
    ASSERT_FALSE(stored.ok()) << c.settings;
    EXPECT_EQ(stored.error().message, c.error);
  }
  EXPECT_EQ(read(file_), R"({"model":"kept"})");
}

TEST_F(Settings, AnUnreadableFileGivesANoticeAndIsNeverReplaced) {
  fs::create_directories(file_);  // a folder where the file should be
  auto loaded = load_service_settings();
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ((*loaded)["model"], "gpt-4o");
  EXPECT_TRUE((*loaded)["notice"].get<std::string>().starts_with("The settings file could not be read ("));
  auto stored = store_service_settings({{"model", "x"}});
  ASSERT_FALSE(stored.ok());
  EXPECT_TRUE(
      stored.error().message.starts_with("The settings could not be saved: the settings file could not be read"))
      << stored.error().message;
  EXPECT_TRUE(fs::is_directory(file_));
}

TEST_F(Settings, TheLastCaptureRegionIsKeptBesideOtherMembersAndDamagedOnesAreIgnored) {
  EXPECT_FALSE(last_capture_region().has_value());
  write_file(R"({"keepRunningInBackground": true})");
  ASSERT_TRUE(store_last_capture_region({-1280, 40, 200, 100}).ok());
  const auto region = last_capture_region();
  ASSERT_TRUE(region.has_value());
  EXPECT_EQ(std::tuple(region->left, region->top, region->width, region->height), std::tuple(-1280, 40, 200u, 100u));
  EXPECT_EQ(json::parse(read(file_))["keepRunningInBackground"], true);

  for (const char* damaged : {R"({"lastCaptureRegion": [1, 2, 3, 4]})",
                              R"({"lastCaptureRegion": {"left": 1, "top": 2, "width": 0, "height": 4}})",
                              R"({"lastCaptureRegion": {"left": 1, "top": 2, "width": -3, "height": 4}})",
                              R"({"lastCaptureRegion": {"left": 1.5, "top": 2, "width": 3, "height": 4}})",
                              R"({"lastCaptureRegion": {"left": 1, "top": 2, "width": 3}})",
                              R"({"lastCaptureRegion": {"left": 4294967296, "top": 2, "width": 3, "height": 4}})"}) {
    write_file(damaged);
    EXPECT_FALSE(last_capture_region().has_value()) << damaged;
  }
}

TEST_F(Settings, AdjustBeforeCapturingIsOffUntilStored) {
  EXPECT_FALSE(adjust_before_capturing());
  write_file(R"({"adjustBeforeCapturing": "yes"})");
  EXPECT_FALSE(adjust_before_capturing());
  ASSERT_TRUE(store_adjust_before_capturing(true).ok());
  EXPECT_TRUE(adjust_before_capturing());
}

}  // namespace
