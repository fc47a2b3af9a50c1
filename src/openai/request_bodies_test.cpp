#include "openai/request_bodies.h"

#include <gtest/gtest.h>

#include "openai/authorization.h"
#include "openai/openai.h"

namespace {

using namespace nw::openai;
using nlohmann::json;

// The instruction as it appears inside a JSON string: backslashes and quotes escaped.
constexpr std::string_view kInstructionJson =
    R"(Your response must be JSON with the format\n{\\\"markup\\\": ..., \"short_description\": ...}.\n)";

TEST(RequestBodies, InstructionIsTwoLinesOf87Characters) {
  EXPECT_EQ(RESPONSE_FORMAT_INSTRUCTION.size(), 87u);
  EXPECT_EQ(RESPONSE_FORMAT_INSTRUCTION.substr(0, 43), "Your response must be JSON with the format\n");
  EXPECT_EQ(RESPONSE_FORMAT_INSTRUCTION.substr(43), R"({\"markup\": ..., "short_description": ...}.)");
  EXPECT_EQ(instruction_text(""), std::string(RESPONSE_FORMAT_INSTRUCTION) + "\n");
  EXPECT_EQ(instruction_text("Go"), std::string(RESPONSE_FORMAT_INSTRUCTION) + "\nGo");
}

TEST(RequestBodies, TextRequestIsCompactWithMembersInNameOrder) {
  auto body = text_request_body("gpt-4o", instruction_text("Ask \"3\" questions"), "Line one\n\tcaf\u00e9 \u4e2d");
  EXPECT_EQ(
      *serialize_body(body),
      std::string(R"({"messages":[{"content":")") + std::string(kInstructionJson) +
          R"(Ask \"3\" questions","role":"system"},{"content":"Line one\n\tcafé 中","role":"user"}],"model":"gpt-4o"})");

  auto empty = text_request_body("", instruction_text(""), "");
  EXPECT_EQ(*serialize_body(empty), std::string(R"({"messages":[{"content":")") + std::string(kInstructionJson) +
                                        R"(","role":"system"},{"content":"","role":"user"}],"model":""})");
}

TEST(RequestBodies, VisionRequestStartsWithMaxTokensAndCarriesADataUrl) {
  auto body = vision_request_body("gpt-4-vision-preview", instruction_text(""), "iVBORw0KGgo=");
  std::string text = *serialize_body(body);
  EXPECT_EQ(
      text,
      std::string(R"({"max_tokens":3000,"messages":[{"content":[{"text":")") + std::string(kInstructionJson) +
          R"(","type":"text"},{"image_url":{"url":"data:image/png;base64,iVBORw0KGgo="},"type":"image_url"}],"role":"user"}],"model":"gpt-4-vision-preview"})");
  EXPECT_EQ(PNG_DATA_URL_PREFIX.size(), 22u);
}

// A refinement: the instruction carries ours and the markup; the target comes before the render.
TEST(RequestBodies, RefineRequestSendsTheTargetThenTheRender) {
  const std::string instruction = refine_instruction_text("Use Tailwind", "<p class=\"m-1\">x</p>");
  EXPECT_EQ(instruction, instruction_text("Use Tailwind") + "\n\n" + std::string(REFINE_INSTRUCTION) +
                             "\n\nThe current markup:\n<p class=\"m-1\">x</p>");
  auto body = refine_request_body("gpt-4o", instruction, "VEFSR0VU", "UkVOREVS");
  const auto& content = body["messages"][0]["content"];
  ASSERT_EQ(content.size(), 3u);
  EXPECT_EQ(content[0]["text"], instruction);
  EXPECT_EQ(content[1]["image_url"]["url"], "data:image/png;base64,VEFSR0VU");
  EXPECT_EQ(content[2]["image_url"]["url"], "data:image/png;base64,UkVOREVS");
  EXPECT_EQ(body["max_tokens"], 3000);
  EXPECT_EQ(body["model"], "gpt-4o");
}

// A conversion sends the code alone, as text: no picture; both stacks named.
TEST(RequestBodies, ConvertRequestSendsTheCodeWithoutAPicture) {
  const auto& from = **nw::markup::stack_by_id("html-tailwind");
  const auto& to = **nw::markup::stack_by_id("vue-tailwind");
  const std::string instruction = convert_instruction_text(from, to);
  EXPECT_NE(instruction.find("written as HTML + Tailwind. Write it as Vue + Tailwind"), std::string::npos)
      << instruction;
  const auto body = convert_request_body("m", instruction, "<p class=\"m-1\">x</p>", Sampling{1234, 0.5, 7});
  EXPECT_EQ(body["max_tokens"], 1234);
  EXPECT_EQ(body["stream"], true);
  EXPECT_EQ(body["seed"], 7);
  EXPECT_EQ(body["messages"][0], (json{{"role", "system"}, {"content", instruction}}));
  EXPECT_EQ(body["messages"][1], (json{{"role", "user"}, {"content", "<p class=\"m-1\">x</p>"}}));
  EXPECT_EQ(body.dump().find("image_url"), std::string::npos);
}

// The measured differences, a line each after a heading; none, nothing.
TEST(RequestBodies, DifferencesAreListedALineEach) {
  EXPECT_EQ(differences_text({}), "");
  const std::string text = differences_text(
      {"Missing text: 'Help' (in the screenshot at x 1, y 2, 3 x 4 px)", "Block 24 px lower (the block)"});
  EXPECT_EQ(text.rfind("\n\nMeasured differences", 0), 0u);
  const std::string lines =
      "\n- Missing text: 'Help' (in the screenshot at x 1, y 2, 3 x 4 px)\n- Block 24 px lower (the block)";
  ASSERT_GE(text.size(), lines.size());
  EXPECT_EQ(text.substr(text.size() - lines.size()), lines);
}

TEST(RequestBodies, TextThatIsNotUtf8FailsWithoutThrowing) {
  auto body = text_request_body("m", instruction_text("\xff"), "");
  auto text = serialize_body(body);
  ASSERT_FALSE(text.ok());
  EXPECT_NE(text.error().message.find("not valid UTF-8"), std::string::npos);
}

TEST(AuthorizationHeader, RefusesKeysAHeaderCannotCarryWithoutNamingThem) {
  EXPECT_EQ(*authorization_header(""), "Authorization: Bearer ");
  EXPECT_EQ(*authorization_header(" sk-a\tb~ "), "Authorization: Bearer  sk-a\tb~ ");
  const std::string_view keys[] = {"sk-secret\n",
                                   // Two literals, as "\x7fc" would be one escape.
                                   // NOLINTNEXTLINE(bugprone-suspicious-missing-comma)
                                   "sk-se\x7f"
                                   "cret",
                                   "sk-cl\u00e9", "sk-a\u00a0b", "sk-\r", std::string_view("sk-\0x", 5)};
  for (std::string_view key : keys) {
    auto header = authorization_header(key);
    ASSERT_FALSE(header.ok()) << key;
    EXPECT_NE(header.error().message.find("\"Authorization\" header"), std::string::npos);
    EXPECT_EQ(header.error().message.find("sk"), std::string::npos);
  }
}

}  // namespace
