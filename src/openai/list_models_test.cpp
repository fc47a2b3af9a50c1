// The model list against the fake chat service on loopback.
#include "openai/list_models.h"

#include <gtest/gtest.h>

#include "testing/fake_openai_process.h"

namespace {

using nlohmann::json;
using nw::openai::list_models;
using nw::testing::FakeOpenAI;

TEST(ListModels, IdsSortedWithTheKeyOnlyWhenThereIsOne) {
  auto server = FakeOpenAI::start();
  ASSERT_NE(server, nullptr);
  const json ids = {"a-local-model", "gpt-4o", "llava:13b"};
  struct Case {
    std::string name;
    std::string key;
    json value;         // null: a failure
    std::string error;  // the failure's text, after "Failed to list the models. Error: "
  };
  const Case cases[] = {
      {"models", "sk-any", ids, ""},
      {"models-need-key/sk-right", "sk-right", ids, ""},
      {"models-no-auth", "", ids, ""},  // a local server that refuses any Authorization header
      {"models-need-key/sk-right", "sk-wrong-key", nullptr,
       "HTTP status client error (401 Unauthorized) for url (" + server->base_url("models-need-key/sk-right") +
           "/models): Incorrect API key provided"},
      {"not-json", "", nullptr, "the service's answer is not a model list"},
      {"key-in-reason", "sk-echoed-key", nullptr,
       "HTTP status client error (401 Unauthorized Authorization: Bearer [redacted]) for url (" +
           server->base_url("key-in-reason") + "/models): Incorrect API key provided: [redacted]"},
  };
  for (const Case& c : cases) {
    auto models = list_models(server->base_url(c.name) + "/", c.key);
    if (c.value.is_null()) {
      ASSERT_FALSE(models.ok()) << c.name;
      EXPECT_EQ(models.error().message, "Failed to list the models. Error: " + c.error);
    } else {
      ASSERT_TRUE(models.ok()) << c.name << ": " << models.error().message;
      EXPECT_EQ(*models, c.value);
    }
  }
  json seen = server->requests();
  EXPECT_EQ(seen[0]["method"], "GET");
  EXPECT_EQ(seen[0]["headers"]["authorization"], "Bearer sk-any");
  EXPECT_FALSE(seen[2]["headers"].contains("authorization"));

  auto refused = list_models("http://example.com/v1", "");
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().message.find("plain http is allowed only for a loopback host"), std::string::npos);
}

}  // namespace
