#include "main/api_key.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/testing/secret_test_support.h"

namespace nw::main {
namespace {

// Every test starts and ends with no stored key, on the throw-away keyring only.
class ApiKeyCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto problem = test::secret_service_setup_problem(); !problem.empty()) FAIL() << problem;
    auto cleared = store_api_key("");
    ASSERT_TRUE(cleared.ok()) << cleared.error().message;
  }
  void TearDown() override {
    if (test::secret_service_setup_problem().empty()) (void)store_api_key("");
  }
};

TEST_F(ApiKeyCommandTest, StoreAnswersNullAndLoadAnswersTheKeyAsText) {
  auto stored = store_api_key("sk-\"quoted\" ключ");
  ASSERT_TRUE(stored.ok()) << stored.error().message;
  EXPECT_TRUE(stored->is_null());
  auto loaded = load_api_key();
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(*loaded, nlohmann::json("sk-\"quoted\" ключ"));
}

TEST_F(ApiKeyCommandTest, NoStoredKeyLoadsEmptyText) {
  auto loaded = load_api_key();
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(*loaded, nlohmann::json(""));
  ASSERT_TRUE(store_api_key("sk-soon-gone").ok());
  auto removed = store_api_key("");
  ASSERT_TRUE(removed.ok());
  EXPECT_TRUE(removed->is_null());
  EXPECT_EQ(*load_api_key(), nlohmann::json(""));
}

TEST_F(ApiKeyCommandTest, UnreadableStoredKeyLoadsEmptyText) {
  auto stored = test::run_command({"secret-tool", "store", "--label=Notewick API key", "xdg:schema",
                                   "io.notewick.Notewick.ApiKey", "application", "io.notewick.Notewick"},
                                  "bad\xff");
  ASSERT_EQ(stored.exit_status, 0);
  auto loaded = load_api_key();
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(*loaded, nlohmann::json(""));
  EXPECT_NO_THROW((void)loaded->dump());
}

// Runs in the child: load answers "" and store answers an error text without the key.
std::string check_commands_without_service() {
  auto loaded = load_api_key();
  if (!loaded.ok()) return "load answered an error: " + loaded.error().message;
  if (*loaded != nlohmann::json("")) return "load answered " + loaded->dump();
  const std::string key = "sk-never-shown-4711";
  auto stored = store_api_key(key);
  if (stored.ok()) return "store answered " + stored->dump();
  const std::string& text = stored.error().message;
  if (text.find(key) != std::string::npos) return "key in the error text: " + text;
  if (text.rfind("Unable to store the API key in the secret service: ", 0) != 0) return "store error: " + text;
  return {};
}

class ApiKeyCommandWithoutServiceTest : public ::testing::TestWithParam<test::NoSecretService> {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_P(ApiKeyCommandWithoutServiceTest, LoadAnswersEmptyTextAndStoreAnError) {
  EXPECT_EXIT(test::run_without_secret_service(GetParam(), check_commands_without_service),
              ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(NoService, ApiKeyCommandWithoutServiceTest,
                         ::testing::Values(test::NoSecretService::kBusWithoutService, test::NoSecretService::kDeadBus),
                         [](const auto& param_info) {
                           return std::string(
                               param_info.param == test::NoSecretService::kDeadBus ? "DeadBus" : "BusWithoutService");
                         });

}  // namespace
}  // namespace nw::main
