#include "main/generate_questions.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <stdlib.h>

#include <sstream>

#include "core/log.h"
#include "testing/fake_openai_process.h"

namespace {

using nlohmann::json;
using nw::main::generate_questions_from_text;
using nw::testing::FakeOpenAI;

class GenerateQuestions : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = FakeOpenAI::start();
    ASSERT_NE(server_, nullptr);
  }
  void use_case(std::string_view name) { setenv("OPENAI_BASE_URL", server_->base_url(name).c_str(), 1); }
  static nw::Result<json> ask() { return generate_questions_from_text("sk-test", "gpt-4o", "Ask 3", "A text."); }

  std::unique_ptr<FakeOpenAI> server_;
};

TEST_F(GenerateQuestions, ReturnsTheArrayTheReplyHolds) {
  struct Case {
    std::string_view name;
    json value;
  };
  const Case cases[] = {
      {"fenced-array", json::array({"What is a div?", 2, {{"q", "Why?"}}, nullptr})},
      {"empty-array", json::array()},
      {"array", json::array({1, "two", {{"three", 3}}})},
  };
  for (const Case& c : cases) {
    use_case(c.name);
    ::testing::internal::CaptureStdout();
    auto questions = ask();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    ASSERT_TRUE(questions.ok()) << c.name << ": " << questions.error().message;
    EXPECT_EQ(*questions, c.value) << c.name;
  }
}

TEST_F(GenerateQuestions, SendsModelPromptAndTextUnchanged) {
  use_case("empty-array");
  ASSERT_TRUE(generate_questions_from_text("sk-test", "no-such-model", "Ask \"3\"", "Line\nTwo").ok());
  json sent = json::parse(server_->requests()[0]["body"].get<std::string>());
  EXPECT_EQ(sent["model"], "no-such-model");
  EXPECT_EQ(sent["messages"][0]["content"].get<std::string>().substr(87), "\nAsk \"3\"");
  EXPECT_EQ(sent["messages"][1]["content"], "Line\nTwo");
}

TEST_F(GenerateQuestions, FailuresCarryTheReadersOrTheClientsDescription) {
  struct Case {
    std::string_view name;
    std::string error;
  };
  const Case cases[] = {
      {"fenced", "[json.exception.type_error.302] type must be array, but is object"},
      {"quoted-string", "[json.exception.type_error.302] type must be array, but is string"},
      {"prose",
       "[json.exception.parse_error.101] parse error at line 1, column 1: syntax error while parsing value - invalid "
       "literal; last read: 'I'"},
      // An unclosed fence stays in place, so the reader stops at its first backquote.
      {"cut-off",
       "[json.exception.parse_error.101] parse error at line 1, column 1: syntax error while parsing value - invalid "
       "literal; last read: '`'"},
      {"null-content", "The service's reply holds no message content"},
      {"deep/100000", "the reply's JSON is nested deeper than 512 levels"},
      {"status/401", "HTTP status client error (401 Unauthorized) for url (" + server_->base_url("status/401") +
                         "/chat/completions)"},
      {"not-json", "error decoding response body: the chat-completion service answered with a body that is not JSON"},
  };
  for (const Case& c : cases) {
    use_case(c.name);
    auto questions = ask();
    ASSERT_FALSE(questions.ok()) << c.name;
    EXPECT_EQ(questions.error().message, c.error);
  }
}

TEST_F(GenerateQuestions, ReaderDescriptionsStayValidUtf8) {
  // The reader stops inside "é" and quotes half of it; the error text must still be UTF-8.
  use_case("bare-unicode");
  auto questions = ask();
  ASSERT_FALSE(questions.ok());
  EXPECT_NO_THROW((void)json(questions.error().message).dump());
  EXPECT_NE(questions.error().message.find("last read: '\ufffd'"), std::string::npos) << questions.error().message;
}

TEST_F(GenerateQuestions, LogsTheModelBetweenGraveAccents) {
  std::ostringstream out;
  auto& logger = nw::log::program_logger();
  logger.sinks().push_back(std::make_shared<spdlog::sinks::ostream_sink_mt>(out));
  logger.set_level(spdlog::level::info);
  use_case("empty-array");
  ASSERT_TRUE(generate_questions_from_text("sk-secret-key", "gpt-4o", "", "").ok());
  ASSERT_TRUE(generate_questions_from_text("sk-secret-key", "", "", "").ok());
  logger.flush();
  std::string log = out.str();
  EXPECT_NE(log.find("generate_questions_from_text called with model `gpt-4o`"), std::string::npos) << log;
  EXPECT_NE(log.find("generate_questions_from_text called with model ``"), std::string::npos) << log;
  EXPECT_EQ(log.find("sk-secret-key"), std::string::npos);
  logger.sinks().pop_back();
}

}  // namespace
