// The two request functions against the fake chat-completion service on loopback.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "openai/openai.h"
#include "openai/request_bodies.h"
#include "testing/fake_openai_process.h"

namespace {

using namespace nw::openai;
using nlohmann::json;
using nw::testing::FakeOpenAI;

constexpr std::string_view kPrefix = "Failed to send request to OpenAI. Error: ";

class ChatRequest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("NOTEWICK_VISION_MODEL");
    server_ = FakeOpenAI::start();
    ASSERT_NE(server_, nullptr);
  }
  void use_case(std::string_view name) { setenv("OPENAI_BASE_URL", server_->base_url(name).c_str(), 1); }
  std::string url_of(std::string_view name) const { return server_->base_url(name) + "/chat/completions"; }
  static nw::Result<json> text_request(const std::string& key = "sk-test") {
    return openai_request(key, "gpt-4o", "Ask", "Some text");
  }
  static nw::Result<json> vision_request(const std::string& key = "sk-test") {
    return openai_vision_request(key, "Make it", "iVBORw0KGgo=");
  }

  std::unique_ptr<FakeOpenAI> server_;
};

TEST_F(ChatRequest, ReturnsTheFirstMessageContentOrNull) {
  struct Case {
    std::string_view name;
    json content;
  };
  const Case cases[] = {
      {"number", "42"},
      {"empty-array", "[]"},
      {"no-choices", nullptr},
      {"null-content", nullptr},
      {"object-content", {{"markup", "not a string"}}},
  };
  for (const Case& c : cases) {
    use_case(c.name);
    auto text = text_request();
    ASSERT_TRUE(text.ok()) << c.name << ": " << text.error().message;
    EXPECT_EQ(*text, c.content) << c.name;
    auto vision = vision_request();
    ASSERT_TRUE(vision.ok()) << c.name << ": " << vision.error().message;
    EXPECT_EQ(*vision, c.content) << c.name;
  }
}

TEST_F(ChatRequest, RefusedStatusNamesUrlStatusAndPhraseButNotTheServiceMessage) {
  use_case("status/401");
  auto text = text_request();
  ASSERT_FALSE(text.ok());
  EXPECT_EQ(text.error().message, "HTTP status client error (401 Unauthorized) for url (" + url_of("status/401") + ")");
  auto vision = vision_request();
  ASSERT_FALSE(vision.ok());
  EXPECT_EQ(vision.error().message, std::string(kPrefix) + text.error().message);

  use_case("status/500");
  EXPECT_EQ(text_request().error().message,
            "HTTP status server error (500 Internal Server Error) for url (" + url_of("status/500") + ")");
  use_case("status/429/Slow%20down");
  EXPECT_EQ(text_request().error().message,
            "HTTP status client error (429 Slow down) for url (" + url_of("status/429/Slow%20down") + ")");
}

TEST_F(ChatRequest, ARefusedReplyIsAnsweredAtItsStatusLine) {
  // The body of this reply never ends; reading it would never return.
  use_case("endless-refusal/403");
  auto text = text_request();
  ASSERT_FALSE(text.ok());
  EXPECT_EQ(text.error().message,
            "HTTP status client error (403 Forbidden) for url (" + url_of("endless-refusal/403") + ")");
}

TEST_F(ChatRequest, HostileRepliesEndWithABoundedFailureThatNeverHoldsTheKey) {
  const std::string key = "sk-never-shown-12345";
  struct Case {
    std::string name;
    std::string error;
  };
  const Case cases[] = {
      // A refusal whose body never starts is answered at its headers.
      {"headers-only/401", "HTTP status client error (401 Unauthorized) for url (" + url_of("headers-only/401") + ")"},
      {"huge/40", "error reading response body from url (" + url_of("huge/40") + "): the reply is larger than 32 MiB"},
      {"gzip-bomb/64",
       "error reading response body from url (" + url_of("gzip-bomb/64") + "): the reply is larger than 32 MiB"},
      {"key-in-reason", "HTTP status client error (401 Unauthorized Authorization: Bearer [redacted]) for url (" +
                            url_of("key-in-reason") + ")"},
      {"key-in-redirect",
       "HTTP status client error (404 [redacted]) for url (http://127.0.0.1:" + std::to_string(server_->port()) +
           "/case/status/404/[redacted]/v1/chat/completions?key=[redacted])"},
  };
  for (const Case& c : cases) {
    use_case(c.name);
    auto call = std::async(std::launch::async, [&] { return text_request(key); });
    if (call.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      server_->kill();  // lets the call end so the test can report
      FAIL() << c.name << " was not answered";
    }
    auto result = call.get();
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_EQ(result.error().message, c.error);
  }
}

TEST_F(ChatRequest, SuccessStatusWithABodyThatIsNotJsonFails) {
  use_case("not-json");
  const std::string description =
      "error decoding response body: the chat-completion service answered with a body that is not JSON";
  EXPECT_EQ(text_request().error().message, description);
  EXPECT_EQ(vision_request().error().message, std::string(kPrefix) + description);
}

TEST_F(ChatRequest, SendsTheBodyWithItsLengthAndBothHeaders) {
  use_case("number");
  ASSERT_TRUE(openai_request("sk-test", "gpt-4o", "", "hi \u00e9").ok());
  setenv("NOTEWICK_VISION_MODEL", "custom-vision", 1);
  ASSERT_TRUE(openai_vision_request("sk-test", "", "iVBORw0KGgo=").ok());

  json requests = server_->requests();
  ASSERT_EQ(requests.size(), 2u);
  const std::string expected_bodies[] = {
      *serialize_body(text_request_body("gpt-4o", instruction_text(""), "hi \u00e9")),
      *serialize_body(vision_request_body("custom-vision", instruction_text(""), "iVBORw0KGgo=")),
  };
  for (size_t i = 0; i < 2; ++i) {
    const json& request = requests[i];
    EXPECT_EQ(request["method"], "POST");
    EXPECT_EQ(request["path"], "/case/number/v1/chat/completions");
    EXPECT_EQ(request["headers"]["authorization"], "Bearer sk-test");
    EXPECT_EQ(request["headers"]["content-type"], "application/json");
    EXPECT_EQ(request["headers"]["content-length"], std::to_string(expected_bodies[i].size()));
    EXPECT_FALSE(request["headers"].contains("transfer-encoding"));
    EXPECT_EQ(request["body"], expected_bodies[i]);
  }
  EXPECT_TRUE(requests[1]["body"].get<std::string>().ends_with(R"("model":"custom-vision"})"));
}

TEST_F(ChatRequest, EmptyKeyStillSendsTheAuthorizationHeader) {
  use_case("number");
  ASSERT_TRUE(text_request("").ok());
  // Node trims the trailing space of "Bearer " when it parses the header.
  EXPECT_EQ(server_->requests()[0]["headers"]["authorization"], "Bearer");
}

TEST_F(ChatRequest, KeysAHeaderCannotCarryFailBeforeAnyConnection) {
  use_case("number");
  const std::string keys[] = {"sk-secret\n", "sk-sec\x7fret", "sk-cl\u00e9", "sk-no\u00a0break"};
  for (const std::string& key : keys) {
    for (const auto& result : {text_request(key), vision_request(key)}) {
      ASSERT_FALSE(result.ok());
      EXPECT_NE(result.error().message.find("\"Authorization\" header"), std::string::npos);
      EXPECT_EQ(result.error().message.find("sk-"), std::string::npos) << result.error().message;
    }
  }
  EXPECT_EQ(vision_request("sk-\n").error().message.rfind(kPrefix, 0), 0u);
  EXPECT_TRUE(server_->requests().empty());
}

TEST_F(ChatRequest, RedirectsAreFollowedWithoutTheKey) {
  auto second = FakeOpenAI::start();
  ASSERT_NE(second, nullptr);
  struct Case {
    int status;
    std::string_view method;
  };
  for (Case c : {Case{307, "POST"}, Case{308, "POST"}, Case{301, "GET"}, Case{302, "GET"}, Case{303, "GET"}}) {
    std::string name = "redirect/" + std::to_string(c.status) + "/" + std::to_string(second->port()) + "/number";
    use_case(name);
    auto result = text_request();
    ASSERT_TRUE(result.ok()) << c.status << ": " << result.error().message;
    EXPECT_EQ(*result, "42");
  }
  json first_requests = server_->requests();
  json second_requests = second->requests();
  ASSERT_EQ(first_requests.size(), 5u);
  ASSERT_EQ(second_requests.size(), 5u);
  for (const json& request : first_requests) EXPECT_EQ(request["headers"]["authorization"], "Bearer sk-test");
  for (size_t i = 0; i < 5; ++i) {
    const json& request = second_requests[i];
    EXPECT_FALSE(request["headers"].contains("authorization")) << i;
    bool repeated_post = i < 2;
    EXPECT_EQ(request["method"], repeated_post ? "POST" : "GET");
    EXPECT_EQ(request["body"], repeated_post ? first_requests[i]["body"] : json(""));
    EXPECT_EQ(request["headers"].contains("content-type"), repeated_post);
  }
}

TEST_F(ChatRequest, RedirectsStopAfterFiveAndNeverLeaveTheAllowedAddresses) {
  use_case("redirect-loop");
  auto looped = text_request();
  ASSERT_FALSE(looped.ok());
  EXPECT_NE(looped.error().message.find("too many redirects (more than 5)"), std::string::npos);
  EXPECT_EQ(server_->requests().size(), 6u);

  use_case("redirect-to/307/http%3A%2F%2Fexample.com%2Fv1%2Fchat%2Fcompletions");
  auto refused = vision_request();
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message,
            std::string(kPrefix) +
                "refused url (http://example.com/v1/chat/completions): plain http is allowed only for a loopback "
                "host (127.0.0.0/8, ::1, localhost)");
}

TEST_F(ChatRequest, AServerThatNeverAnswersCanBeCutOff) {
  use_case("hang");
  auto call = std::async(std::launch::async, [] { return text_request(); });
  for (int i = 0; i < 100 && server_->requests().empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_EQ(server_->requests().size(), 1u);
  EXPECT_EQ(call.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  server_->kill();
  ASSERT_EQ(call.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  auto result = call.get();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message.rfind("error sending request for url (" + url_of("hang") + "): ", 0), 0u)
      << result.error().message;
}

TEST_F(ChatRequest, ConcurrentCallsEndEachInItsOwnTime) {
  use_case("delayed");
  std::atomic<int> finished{0};
  auto call = [&](const std::string& text) {
    auto result = openai_request("sk-test", "gpt-4o", "", text);
    return std::pair(std::move(result), ++finished);
  };
  auto slow = std::async(std::launch::async, call, "delay:700");
  auto fast = std::async(std::launch::async, call, "delay:50");
  auto [slow_result, slow_rank] = slow.get();
  auto [fast_result, fast_rank] = fast.get();
  ASSERT_TRUE(slow_result.ok()) << slow_result.error().message;
  ASSERT_TRUE(fast_result.ok()) << fast_result.error().message;
  EXPECT_EQ(*slow_result, "[700]");
  EXPECT_EQ(*fast_result, "[50]");
  EXPECT_EQ(fast_rank, 1);
  EXPECT_EQ(slow_rank, 2);
}

TEST_F(ChatRequest, ProxySettingsOfTheEnvironmentAreIgnored) {
  std::string proxy = "http://127.0.0.1:" + std::to_string(nw::testing::closed_port());
  for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"}) {
    setenv(name, proxy.c_str(), 1);
  }
  use_case("number");
  auto result = text_request();
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_EQ(server_->requests().size(), 1u);
}

TEST(ChatRequestNoServer, UnreachableOrRefusedAddressesFail) {
  std::string closed = "http://127.0.0.1:" + std::to_string(nw::testing::closed_port()) + "/v1";
  setenv("OPENAI_BASE_URL", closed.c_str(), 1);
  auto refused = openai_request("sk-test", "m", "", "");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message.rfind("error sending request for url (" + closed + "/chat/completions): ", 0), 0u)
      << refused.error().message;

  struct Case {
    const char* base;
    std::string_view error;
  };
  const Case cases[] = {
      {"http://example.invalid/v1", "plain http is allowed only for a loopback host"},
      {"ftp://127.0.0.1/v1", "only https addresses are supported"},
  };
  for (const Case& c : cases) {
    setenv("OPENAI_BASE_URL", c.base, 1);
    auto result = openai_vision_request("sk-test", "", "");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message.rfind(std::string(kPrefix) + "refused url (" + c.base, 0), 0u);
    EXPECT_NE(result.error().message.find(c.error), std::string::npos) << result.error().message;
  }
}

TEST(ChatRequestHttps, ASelfSignedCertificateFailsVerification) {
  auto server = FakeOpenAI::start(/*https=*/true);
  ASSERT_NE(server, nullptr);
  setenv("OPENAI_BASE_URL", server->base_url("number").c_str(), 1);
  auto result = openai_request("sk-test", "m", "", "");
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.error().message.find("certificate"), std::string::npos) << result.error().message;
  EXPECT_TRUE(server->requests().empty());
}

}  // namespace
