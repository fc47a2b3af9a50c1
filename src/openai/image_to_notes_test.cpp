#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "openai/openai.h"
#include "testing/fake_openai_process.h"
#include "utils/file/file.h"

namespace {

using namespace nw::openai;
using nlohmann::json;
using nw::testing::FakeOpenAI;

// A 4 x 3 RGBA picture.
constexpr unsigned char kPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00,
    0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x03, 0x08, 0x06, 0x00, 0x00, 0x00, 0xb4, 0xf4, 0xae, 0xc6, 0x00,
    0x00, 0x00, 0x2a, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x15, 0xc8, 0x31, 0x01, 0x00, 0x20, 0x10, 0xc4,
    0xb0, 0x0a, 0x43, 0xc4, 0xcb, 0x39, 0x39, 0x88, 0x38, 0x11, 0xb8, 0x82, 0x32, 0x64, 0x09, 0x70, 0xee,
    0x52, 0x54, 0xc1, 0x18, 0x8a, 0x3a, 0x3f, 0xb6, 0xa1, 0xa8, 0x7a, 0xa4, 0x69, 0x1d, 0x4d, 0x19, 0x31,
    0xc2, 0x4a, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

const json kFencedObject = {{"markup", "<div class=\"p-4 text-center\">Hello</div>"},
                            {"short_description", "A greeting"}};

class ImageToNotes : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("NOTEWICK_VISION_MODEL");
    dir_ = std::filesystem::temp_directory_path() / ("image-to-notes-" + std::to_string(::getpid()) + "-" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    png_ = (dir_ / "2024-01-02_03-04-05.png").string();
    std::ofstream(png_, std::ios::binary).write(reinterpret_cast<const char*>(kPng), sizeof kPng);
    server_ = FakeOpenAI::start();
    ASSERT_NE(server_, nullptr);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  void use_case(std::string_view name) { setenv("OPENAI_BASE_URL", server_->base_url(name).c_str(), 1); }

  std::filesystem::path dir_;
  std::string png_;
  std::unique_ptr<FakeOpenAI> server_;
};

TEST_F(ImageToNotes, ParsesTheCleanedReplyAndPrintsIt) {
  use_case("fenced");
  ::testing::internal::CaptureStdout();
  auto notes = image_to_notes(png_, "sk-test", "Make it Tailwind");
  std::string printed = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(notes.ok()) << notes.error().message;
  EXPECT_EQ(*notes, kFencedObject);
  EXPECT_EQ(printed, "Parsed: " + kFencedObject.dump() + "\n");

  // The screenshot went out as an inline PNG after the instruction and the prompt.
  json sent = json::parse(server_->requests()[0]["body"].get<std::string>());
  const json& parts = sent["messages"][0]["content"];
  EXPECT_EQ(parts[0]["text"], std::string(RESPONSE_FORMAT_INSTRUCTION) + "\nMake it Tailwind");
  EXPECT_TRUE(parts[1]["image_url"]["url"].get<std::string>().starts_with("data:image/png;base64,iVBORw0KGgo"));
  // The file is only read.
  EXPECT_EQ(std::filesystem::file_size(png_), sizeof kPng);
}

TEST_F(ImageToNotes, ReturnsAnyJsonValueTheReplyHolds) {
  struct Case {
    std::string_view name;
    json value;
  };
  const Case cases[] = {
      {"array", json::array({1, "two", {{"three", 3}}})},
      {"quoted-string", "just text"},
      {"number", 42},
      {"unicode", {{"text", "\u00e9\u00e8 \u4e2d"}}},
      {"deep/3", json::array({json::array({json::array()})})},
  };
  for (const Case& c : cases) {
    use_case(c.name);
    ::testing::internal::CaptureStdout();
    auto notes = image_to_notes(png_, "sk-test", "");
    std::string printed = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(notes.ok()) << c.name << ": " << notes.error().message;
    EXPECT_EQ(*notes, c.value) << c.name;
    EXPECT_EQ(printed, "Parsed: " + c.value.dump() + "\n");
  }
}

TEST_F(ImageToNotes, FailuresBecomeErrorTexts) {
  struct Case {
    std::string_view name;
    std::string error;
  };
  const Case cases[] = {
      {"prose", "Failed to parse response from OpenAI"},
      {"cut-off", "Failed to parse response from OpenAI"},
      // Deep enough to overflow the stack of a recursive copy or print.
      {"deep/100000", "Failed to parse response from OpenAI"},
      {"deep-content/100000",
       "Failed to send request to OpenAI. Error: error decoding response body: the chat-completion service "
       "answered with JSON nested deeper than 512 levels"},
      {"null-content", "The service's reply holds no message content"},
      {"no-choices", "The service's reply holds no message content"},
      {"object-content", "The service's reply has a message content that is not text but object"},
      {"status/401", "Failed to send request to OpenAI. Error: HTTP status client error (401 Unauthorized) for url (" +
                         server_->base_url("status/401") + "/chat/completions)"},
      {"not-json",
       "Failed to send request to OpenAI. Error: error decoding response body: the chat-completion service answered "
       "with a body that is not JSON"},
  };
  for (const Case& c : cases) {
    use_case(c.name);
    ::testing::internal::CaptureStdout();
    auto notes = image_to_notes(png_, "sk-test", "");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    ASSERT_FALSE(notes.ok()) << c.name;
    EXPECT_EQ(notes.error().message, c.error);
  }
}

TEST_F(ImageToNotes, AnUnreadableScreenshotFailsBeforeAnyRequest) {
  use_case("fenced");
  std::string text_file = (dir_ / "notes.png").string();
  std::ofstream(text_file) << "not a picture";
  for (const std::string& path : {(dir_ / "missing.png").string(), text_file, dir_.string()}) {
    auto notes = image_to_notes(path, "sk-test", "");
    ASSERT_FALSE(notes.ok()) << path;
    EXPECT_EQ(notes.error().message.rfind("Failed to read screenshot: ", 0), 0u) << notes.error().message;
  }
  EXPECT_TRUE(server_->requests().empty());
}

TEST_F(ImageToNotes, TheExpectingServiceAcceptsKeyPromptAndImage) {
  use_case("expect/sk-e2e/Build%20it");
  ::testing::internal::CaptureStdout();
  auto notes = image_to_notes(png_, "sk-e2e", "Build it");
  ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(notes.ok()) << notes.error().message;
  EXPECT_EQ(*notes, kFencedObject);

  auto refused = image_to_notes(png_, "sk-other", "Build it");
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().message.find("400 Bad Request"), std::string::npos);
}

}  // namespace
