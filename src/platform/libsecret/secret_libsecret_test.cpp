#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/secret_store.h"
#include "platform/testing/secret_test_support.h"

namespace nw::platform {
namespace {

const std::vector<std::string> kLookup = {"secret-tool", "lookup", "application", "io.notewick.Notewick"};

// Every test starts and ends with no stored key, on the throw-away keyring only.
class SecretStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto problem = test::secret_service_setup_problem(); !problem.empty()) FAIL() << problem;
    auto cleared = secret_store_api_key("");
    ASSERT_TRUE(cleared.ok()) << cleared.error().message;
  }
  void TearDown() override {
    if (test::secret_service_setup_problem().empty()) (void)secret_store_api_key("");
  }
};

TEST_F(SecretStoreTest, StoredKeyComesBackUnchanged) {
  const std::string keys[] = {
      "sk-proj-0123456789abcdefABCDEF",
      "  key with spaces  ",
      R"(quotes " and ' and \ backslash)",
      "Schlüssel-ключ-鍵-🔑",
      "line\nfeed\ttab",
      std::string("nul\0inside", 10),
      std::string(4096, 'k'),
  };
  for (const auto& key : keys) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(secret_store_api_key(key).ok());
    auto loaded = secret_load_api_key();
    ASSERT_TRUE(loaded.ok()) << loaded.error().message;
    EXPECT_EQ(*loaded, key);
  }
}

TEST_F(SecretStoreTest, NothingStoredLoadsEmptyText) {
  auto loaded = secret_load_api_key();
  ASSERT_TRUE(loaded.ok()) << loaded.error().message;
  EXPECT_EQ(*loaded, "");
}

TEST_F(SecretStoreTest, StoringAgainReplacesTheOneItem) {
  ASSERT_TRUE(secret_store_api_key("first-key").ok());
  ASSERT_TRUE(secret_store_api_key("second-key").ok());
  EXPECT_EQ(*secret_load_api_key(), "second-key");
  // Only one item: removing it once leaves nothing behind.
  ASSERT_TRUE(secret_store_api_key("").ok());
  EXPECT_EQ(*secret_load_api_key(), "");
  EXPECT_EQ(test::run_command(kLookup).exit_status, 1);
}

TEST_F(SecretStoreTest, EmptyKeyRemovesTheItemAndRemovingNothingSucceeds) {
  ASSERT_TRUE(secret_store_api_key("to-be-removed").ok());
  auto removed = secret_store_api_key("");
  ASSERT_TRUE(removed.ok()) << removed.error().message;
  EXPECT_EQ(*secret_load_api_key(), "");
  auto removed_again = secret_store_api_key("");
  EXPECT_TRUE(removed_again.ok()) << removed_again.error().message;
}

// Commands run on several worker threads at once.
TEST_F(SecretStoreTest, CallsFromSeveralThreadsAtOnceAllSucceed) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 8;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      const std::string key = "sk-thread-" + std::to_string(t);
      for (int round = 0; round < kRounds; ++round) {
        if (!secret_store_api_key(key).ok()) ++failures;
        auto loaded = secret_load_api_key();
        if (!loaded.ok() || loaded->rfind("sk-thread-", 0) != 0) ++failures;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  auto lookup = test::run_command(kLookup);
  EXPECT_EQ(lookup.out.rfind("sk-thread-", 0), 0u) << lookup.out;
}

TEST_F(SecretStoreTest, ItemIsVisibleToOtherSecretServiceClients) {
  ASSERT_TRUE(secret_store_api_key("sk-visible key ü").ok());
  auto lookup = test::run_command(kLookup);
  ASSERT_TRUE(lookup.ran) << "secret-tool did not run";
  EXPECT_EQ(lookup.exit_status, 0);
  EXPECT_EQ(lookup.out, "sk-visible key ü");
}

TEST_F(SecretStoreTest, ItemWrittenByAnotherClientIsLoaded) {
  auto stored = test::run_command({"secret-tool", "store", "--label=Notewick API key", "xdg:schema",
                                   "io.notewick.Notewick.ApiKey", "application", "io.notewick.Notewick"},
                                  "sk-from-secret-tool");
  ASSERT_EQ(stored.exit_status, 0);
  EXPECT_EQ(*secret_load_api_key(), "sk-from-secret-tool");
}

TEST_F(SecretStoreTest, StoredBytesThatAreNotTextAreAnErrorNotAKey) {
  auto stored = test::run_command({"secret-tool", "store", "--label=Notewick API key", "xdg:schema",
                                   "io.notewick.Notewick.ApiKey", "application", "io.notewick.Notewick"},
                                  "bad\xff\xfe");
  ASSERT_EQ(stored.exit_status, 0);
  auto loaded = secret_load_api_key();
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error().message,
            "Unable to read the API key from the secret service: the stored key is not UTF-8 text");
}

TEST_F(SecretStoreTest, ItemsOfOtherSchemasAreLeftAlone) {
  auto stored = test::run_command(
      {"secret-tool", "store", "--label=other", "application", "io.notewick.Notewick", "owner", "someone-else"},
      "not-ours");
  ASSERT_EQ(stored.exit_status, 0);
  EXPECT_EQ(*secret_load_api_key(), "");
  ASSERT_TRUE(secret_store_api_key("").ok());
  auto other = test::run_command({"secret-tool", "lookup", "owner", "someone-else"});
  EXPECT_EQ(other.out, "not-ours");
  EXPECT_EQ(test::run_command({"secret-tool", "clear", "owner", "someone-else"}).exit_status, 0);
}

// Runs in the child: every call fails at once, and no error text contains the key.
std::string check_calls_fail_without_service() {
  const std::string key = "sk-never-shown-4711";
  auto stored = secret_store_api_key(key);
  if (stored.ok()) return "store succeeded";
  const std::string& text = stored.error().message;
  if (text.find(key) != std::string::npos) return "key in the error text: " + text;
  if (text.rfind("Unable to store the API key in the secret service: ", 0) != 0) return "store error: " + text;
  auto removed = secret_store_api_key("");
  if (removed.ok()) return "removal succeeded";
  if (removed.error().message.rfind("Unable to remove the API key from the secret service: ", 0) != 0) {
    return "removal error: " + removed.error().message;
  }
  auto loaded = secret_load_api_key();
  if (loaded.ok()) return "load succeeded with '" + *loaded + "'";
  if (loaded.error().message.rfind("Unable to read the API key from the secret service: ", 0) != 0) {
    return "load error: " + loaded.error().message;
  }
  return {};
}

// Without a secret service on the bus; each case runs in a fresh child process.
class SecretStoreWithoutServiceTest : public ::testing::TestWithParam<test::NoSecretService> {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_P(SecretStoreWithoutServiceTest, LoadAndStoreFailAtOnceWithoutTheKey) {
  EXPECT_EXIT(test::run_without_secret_service(GetParam(), check_calls_fail_without_service),
              ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(NoService, SecretStoreWithoutServiceTest,
                         ::testing::Values(test::NoSecretService::kBusWithoutService, test::NoSecretService::kDeadBus),
                         [](const auto& param_info) {
                           return param_info.param == test::NoSecretService::kDeadBus
                                      ? std::string("DeadBus")
                                      : std::string("BusWithoutService");
                         });

}  // namespace
}  // namespace nw::platform
