// The streaming generation against the fake chat service on loopback.
#include "openai/generate_markup.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "markup/picture_regions.h"
#include "openai/generation_registry.h"
#include "openai/openai.h"
#include "testing/fake_openai_process.h"

namespace {

using namespace nw::openai;
using namespace std::chrono_literals;
using nlohmann::json;
using nw::testing::FakeOpenAI;
using Clock = std::chrono::steady_clock;

// A 4 x 3 RGBA picture.
constexpr unsigned char kPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00,
    0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x03, 0x08, 0x06, 0x00, 0x00, 0x00, 0xb4, 0xf4, 0xae, 0xc6, 0x00,
    0x00, 0x00, 0x2a, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x15, 0xc8, 0x31, 0x01, 0x00, 0x20, 0x10, 0xc4,
    0xb0, 0x0a, 0x43, 0xc4, 0xcb, 0x39, 0x39, 0x88, 0x38, 0x11, 0xb8, 0x82, 0x32, 0x64, 0x09, 0x70, 0xee,
    0x52, 0x54, 0xc1, 0x18, 0x8a, 0x3a, 0x3f, 0xb6, 0xa1, 0xa8, 0x7a, 0xa4, 0x69, 0x1d, 0x4d, 0x19, 0x31,
    0xc2, 0x4a, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// The fake service's STREAMED_OBJECT and the text it streams.
const json kStreamedObject = {{"markup", "<div class=\"p-4 bg-blue-500 text-white\">Streamed \u00e9 \"hello\"</div>"},
                              {"short_description", "A streamed greeting"}};
const std::string kStreamedText = "```json\n" + kStreamedObject.dump() + "\n```";
constexpr std::string_view kKey = "sk-secret-key-12345";

// A record without the usage the fake reports for every stream that asks for it.
json without_usage(json record) {
  record.erase("usage");
  return record;
}

// Characters (code points) in UTF-8 text: what the fake, in JavaScript, cuts and counts by.
size_t characters(std::string_view text) {
  return static_cast<size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

struct Outcome {
  nw::Result<json> value = nw::fail("not run");
  std::vector<std::string> pieces;
  std::vector<Clock::time_point> piece_times;
  Clock::time_point ended;
  std::string text() const {
    std::string all;
    for (const auto& piece : pieces) all += piece;
    return all;
  }
};

class GenerateMarkup : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("NOTEWICK_VISION_MODEL");
    dir_ = std::filesystem::temp_directory_path() /
           ("generate-" + std::to_string(::getpid()) + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    png_ = (dir_ / "shot.png").string();
    std::ofstream(png_, std::ios::binary).write(reinterpret_cast<const char*>(kPng), sizeof kPng);
    server_ = FakeOpenAI::start();
    ASSERT_NE(server_, nullptr);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  void use_case(std::string_view name) { setenv("OPENAI_BASE_URL", server_->base_url(name).c_str(), 1); }
  std::string url_of(std::string_view name) const { return server_->base_url(name) + "/chat/completions"; }

  Outcome generate(Cancellation& cancellation, const GenerationOptions& options = {}) {
    Outcome outcome;
    std::mutex mutex;
    outcome.value =
        generate_markup(png_, std::string(kKey), "Make it", options, cancellation, [&](std::string_view piece) {
          std::lock_guard lock(mutex);
          outcome.pieces.emplace_back(piece);
          outcome.piece_times.push_back(Clock::now());
        });
    outcome.ended = Clock::now();
    return outcome;
  }
  Outcome generate(const GenerationOptions& options = {}) {
    Cancellation cancellation;
    return generate(cancellation, options);
  }
  // Waits until the service has seen `count` requests, the last one closed by the client when `aborted`.
  bool wait_for_requests(size_t count, bool aborted = false) {
    for (auto until = Clock::now() + 5s; Clock::now() < until; std::this_thread::sleep_for(20ms)) {
      json seen = server_->requests();
      if (seen.size() >= count && (!aborted || seen[count - 1]["aborted"] == true)) return true;
    }
    return false;
  }

  std::filesystem::path dir_;
  std::string png_;
  std::unique_ptr<FakeOpenAI> server_;
};

TEST_F(GenerateMarkup, PiecesArriveInOrderWhileTheAnswerStreams) {
  for (std::string_view name : {"stream/1000", "stream-crlf/1000"}) {
    use_case(name);
    Outcome outcome = generate();
    ASSERT_TRUE(outcome.value.ok()) << name << ": " << outcome.value.error().message;
    EXPECT_EQ(without_usage(*outcome.value), kStreamedObject) << name;
    EXPECT_EQ(outcome.text(), kStreamedText) << name;
    ASSERT_GT(outcome.pieces.size(), 5u) << name;
    // The first piece came well before the answer was complete.
    EXPECT_GT(outcome.ended - outcome.piece_times.front(), 500ms) << name;
  }
  json sent = json::parse(server_->requests()[0]["body"].get<std::string>());
  EXPECT_EQ(sent["stream"], true);
  EXPECT_EQ(sent["max_tokens"], 3000);
  EXPECT_EQ(sent["model"], "gpt-4o");
  // The picture before the words, and after the prompt what the default reply shape asks.
  ASSERT_EQ(sent["messages"][0]["content"].size(), 2u);
  EXPECT_EQ(sent["messages"][0]["content"][0]["type"], "image_url");
  EXPECT_EQ(sent["messages"][0]["content"][1]["text"], "Make it\n\n" + nw::markup::picture_region_instruction(4, 3) +
                                                           "\n\n" + std::string(FENCED_REPLY_INSTRUCTION));
  EXPECT_FALSE(sent.contains("temperature"));
  EXPECT_FALSE(sent.contains("seed"));
  EXPECT_FALSE(sent.contains("response_format"));
}

TEST_F(GenerateMarkup, AWholeAnswerFromAServiceThatIgnoresStreamIsOnePiece) {
  use_case("whole");
  Outcome outcome = generate();
  ASSERT_TRUE(outcome.value.ok()) << outcome.value.error().message;
  EXPECT_EQ(without_usage(*outcome.value), kStreamedObject);
  EXPECT_EQ(outcome.pieces, std::vector<std::string>{kStreamedText});
}

TEST_F(GenerateMarkup, AModelThatRefusesMaxTokensIsAskedOnceMoreWithMaxCompletionTokens) {
  use_case("max-completion-tokens");
  Outcome outcome = generate();
  ASSERT_TRUE(outcome.value.ok()) << outcome.value.error().message;
  EXPECT_EQ(without_usage(*outcome.value), kStreamedObject);
  json seen = server_->requests();
  ASSERT_EQ(seen.size(), 2u);
  json retried = json::parse(seen[1]["body"].get<std::string>());
  EXPECT_EQ(retried["max_completion_tokens"], 3000);
  EXPECT_FALSE(retried.contains("max_tokens"));

  // Any other 400 is not retried.
  use_case("status/400");
  EXPECT_FALSE(generate().value.ok());
  EXPECT_EQ(server_->requests().size(), 3u);
}

TEST_F(GenerateMarkup, ALoopEndsTheTransferAndThePageBeforeItIsKeptWithANotice) {
  use_case("stream-loop/20000");
  Outcome outcome = generate();
  ASSERT_TRUE(outcome.value.ok()) << outcome.value.error().message;
  // Ended within a small part of the 20 s the answer would take.
  EXPECT_LT(outcome.ended - outcome.piece_times.front(), 10s);
  EXPECT_TRUE(wait_for_requests(1, true));
  std::string markup = (*outcome.value)["markup"];
  EXPECT_TRUE(markup.starts_with("<form class=\"p-8\">\n  <input type=\"email\">\n")) << markup;
  EXPECT_LT(markup.size(), 200u) << markup;
  EXPECT_EQ((*outcome.value)["notice"]["kind"], "loop");
  EXPECT_EQ((*outcome.value)["notice"]["message"], LOOP_NOTICE);
}

TEST_F(GenerateMarkup, EachShapeAsksItsWayAndAVariantsSamplingAndModelAreSent) {
  use_case("stream");
  GenerationOptions options;
  options.shape = ReplyShape::Record;
  options.sampling = {200, 0.7, 42};
  options.text_hint = "Sign in";
  options.variant = 5;
  options.model = "variant-model";
  ASSERT_TRUE(generate(options).value.ok());
  json sent = json::parse(server_->requests().back()["body"].get<std::string>());
  EXPECT_EQ(sent["model"], "variant-model");
  EXPECT_EQ(sent["max_tokens"], 200);
  EXPECT_EQ(sent["temperature"], 0.7);
  EXPECT_EQ(sent["seed"], 42);
  EXPECT_FALSE(sent.contains("response_format"));
  std::string text = sent["messages"][0]["content"][1]["text"];
  EXPECT_TRUE(text.starts_with("Make it\n\n" + nw::markup::picture_region_instruction(4, 3) +
                               "\n\nThe text in the picture, as read by OCR"))
      << text;
  EXPECT_TRUE(
      text.ends_with("Sign in\n\n" + std::string(VARIANT_FOCUS[1]) + "\n\n" + std::string(RESPONSE_FORMAT_INSTRUCTION)))
      << text;

  options = {};
  options.shape = ReplyShape::Schema;
  ASSERT_TRUE(generate(options).value.ok());
  sent = json::parse(server_->requests().back()["body"].get<std::string>());
  EXPECT_EQ(sent["response_format"], markup_response_format());

  // The request image_to_notes sends, streamed: its words first, the record's instruction before the prompt.
  options = {};
  options.shape = ReplyShape::Parts;
  auto parts = generate(options).value;
  ASSERT_TRUE(parts.ok()) << parts.error().message;
  EXPECT_EQ(without_usage(*parts), kStreamedObject);
  sent = json::parse(server_->requests().back()["body"].get<std::string>());
  EXPECT_EQ(sent["messages"][0]["content"][0]["text"], std::string(RESPONSE_FORMAT_INSTRUCTION) + "\nMake it");
  EXPECT_EQ(sent["messages"][0]["content"][1]["type"], "image_url");
  use_case("prose");
  EXPECT_EQ(generate(options).value.error().message, "Failed to parse response from OpenAI");
}

TEST_F(GenerateMarkup, AServiceThatRefusesResponseFormatIsAskedWithoutItOnceAndFromThenOn) {
  use_case("refuse-member/response_format");
  GenerationOptions options;
  options.shape = ReplyShape::Schema;
  Outcome first = generate(options);
  ASSERT_TRUE(first.value.ok()) << first.value.error().message;
  EXPECT_EQ(without_usage(*first.value), kStreamedObject);
  ASSERT_EQ(server_->requests().size(), 2u);
  EXPECT_FALSE(json::parse(server_->requests()[1]["body"].get<std::string>()).contains("response_format"));
  // Remembered for this address and model: the next request goes without it at once.
  ASSERT_TRUE(generate(options).value.ok());
  EXPECT_EQ(server_->requests().size(), 3u);
  // Another model at the same address is asked with it again.
  setenv("NOTEWICK_VISION_MODEL", "another-model", 1);
  EXPECT_TRUE(generate(options).value.ok());
  EXPECT_EQ(server_->requests().size(), 5u);
}

TEST_F(GenerateMarkup, ASmallPictureIsSentAtItsOwnSizeWhateverTheBox) {
  use_case("stream");
  for (int size : {512, 2048}) {
    GenerationOptions options;
    options.image_size = size;
    Outcome outcome = generate(options);
    ASSERT_TRUE(outcome.value.ok()) << outcome.value.error().message;
    std::string body = server_->requests().back()["body"];
    std::string url = json::parse(body)["messages"][0]["content"][0]["image_url"]["url"];
    // The box only shrinks: the 4 x 3 picture goes as it is. The PNG header's width field says how wide it went out.
    std::string header64 = url.substr(std::string_view("data:image/png;base64,").size(), 32);
    gsize length = 0;
    g_autofree guchar* header = g_base64_decode(header64.c_str(), &length);
    ASSERT_GE(length, 20u);
    uint32_t width =
        (uint32_t{header[16]} << 24) | (uint32_t{header[17]} << 16) | (uint32_t{header[18]} << 8) | header[19];
    EXPECT_EQ(width, 4u) << "box " << size;
  }
}

// The model marks picture regions in the pixels of the picture it saw; the result keeps them in the
// screenshot's own, and a refinement shows the model its markup in the pixels it sees again.
TEST_F(GenerateMarkup, PictureRegionsGoBetweenThePicturesPixelsAndTheScreenshots) {
  const std::string seen_markup = R"(<img data-crop="1,0,1,1" alt="Logo"><p>Hi</p>)";
  const std::string kept_markup = R"(<img data-crop="2,0,2,3" alt="Logo"><p>Hi</p>)";
  g_autofree char* encoded = g_base64_encode(reinterpret_cast<const guchar*>(seen_markup.data()), seen_markup.size());
  std::string base64url(encoded);
  std::replace(base64url.begin(), base64url.end(), '+', '-');
  std::replace(base64url.begin(), base64url.end(), '/', '_');
  use_case("stream-markup/" + base64url);
  GenerationOptions options;
  options.image_size = 2;  // the 4 x 3 screenshot goes as 2 x 1
  Outcome outcome = generate(options);
  ASSERT_TRUE(outcome.value.ok()) << outcome.value.error().message;
  EXPECT_EQ((*outcome.value)["markup"], kept_markup);
  std::string text =
      json::parse(server_->requests().back()["body"].get<std::string>())["messages"][0]["content"][1]["text"];
  EXPECT_NE(text.find(nw::markup::picture_region_instruction(2, 1)), std::string::npos) << text;

  options.refinement = Refinement{kept_markup, std::string(reinterpret_cast<const char*>(kPng), sizeof kPng), {}};
  ASSERT_TRUE(generate(options).value.ok());
  text = json::parse(server_->requests().back()["body"].get<std::string>())["messages"][0]["content"][2]["text"];
  EXPECT_TRUE(text.ends_with("The current markup:\n" + seen_markup)) << text;

  // At its own size nothing is scaled.
  options = {};
  Outcome same = generate(options);
  ASSERT_TRUE(same.value.ok());
  EXPECT_EQ((*same.value)["markup"], seen_markup);
}

// One page from two screenshots: both pictures in order before the words, which say what they are.
TEST_F(GenerateMarkup, OnePageSendsEveryPictureInOrderAndSaysWhatTheyAre) {
  use_case("stream");
  const std::string second = (dir_ / "second.png").string();
  std::filesystem::copy_file(png_, second);
  for (bool parts : {false, true}) {
    GenerationOptions options;
    options.one_page = OnePage{{second}, {4, 2}, parts};
    Outcome outcome = generate(options);
    ASSERT_TRUE(outcome.value.ok()) << outcome.value.error().message;
    json content = json::parse(server_->requests().back()["body"].get<std::string>())["messages"][0]["content"];
    ASSERT_EQ(content.size(), 3u);
    EXPECT_EQ(content[0]["type"], "image_url");
    EXPECT_EQ(content[1]["type"], "image_url");
    const std::string text = content[2]["text"];
    EXPECT_TRUE(text.starts_with("Make it\n\n" + one_page_instruction(*options.one_page) + "\n\n")) << text;
    EXPECT_EQ(text.find("data-crop"), std::string::npos) << "regions are of one screenshot";
  }
  EXPECT_EQ(one_page_instruction(OnePage{{"b"}, {1280, 390}, false}),
            "The 2 pictures are the same page at different widths: picture 1 is 1280 px wide, picture 2 is 390 px "
            "wide. Write one responsive page that looks like each picture when the window is as wide as that "
            "picture, with media queries or Tailwind's breakpoint prefixes (sm:, md:, lg:).");
  GenerationOptions missing;
  missing.one_page = OnePage{{(dir_ / "gone.png").string()}, {4, 4}, false};
  EXPECT_FALSE(generate(missing).value.ok());
}

TEST_F(GenerateMarkup, AnAnswerCutAtTheOutputCapIsContinuedAndJoinedWithTheUsageOfEveryRequest) {
  use_case("stream-cut/2");
  Outcome outcome = generate();
  ASSERT_TRUE(outcome.value.ok()) << outcome.value.error().message;
  EXPECT_EQ((*outcome.value)["markup"], kStreamedObject["markup"]);
  EXPECT_FALSE(outcome.value->contains("notice"));
  EXPECT_EQ(outcome.text(), kStreamedText) << "the page hears one answer";
  json seen = server_->requests();
  ASSERT_EQ(seen.size(), 3u);
  // The third request: the question, each piece the model wrote and the request to go on after it.
  json messages = json::parse(seen[2]["body"].get<std::string>())["messages"];
  ASSERT_EQ(messages.size(), 5u);
  EXPECT_EQ(messages[1]["role"], "assistant");
  EXPECT_EQ(messages[2], json({{"role", "user"}, {"content", "continue exactly where you stopped"}}));
  EXPECT_EQ(messages[3]["role"], "assistant");
  EXPECT_EQ(messages[4], messages[2]);
  const std::string first = messages[1]["content"], second = messages[3]["content"];
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  ASSERT_TRUE(kStreamedText.starts_with(first + second));
  const std::string last = kStreamedText.substr(first.size() + second.size());
  // The fake counts 1000 + 100 a message asked and one token for 4 characters written.
  auto tokens = [](std::string_view text) { return static_cast<int64_t>((characters(text) + 3) / 4); };
  EXPECT_EQ((*outcome.value)["usage"], json({{"prompt_tokens", 1100 + 1300 + 1500},
                                             {"completion_tokens", tokens(first) + tokens(second) + tokens(last)}}));

  // Still cut after three continuations: the answer is what it was, cut, as before.
  use_case("stream-cut/9");
  Outcome cut = generate();
  ASSERT_FALSE(cut.value.ok());
  EXPECT_EQ(cut.value.error().kind, nw::ErrorKind::TokenLimit);
  EXPECT_EQ(server_->requests().size(), 3u + 1u + MAX_CONTINUATIONS);
}

TEST_F(GenerateMarkup, UsageIsAskedForAndAServiceThatRefusesTheMemberIsAskedWithoutIt) {
  use_case("stream");
  Outcome asked = generate();
  ASSERT_TRUE(asked.value.ok()) << asked.value.error().message;
  json body = json::parse(server_->requests().back()["body"].get<std::string>());
  EXPECT_EQ(body["stream_options"], json({{"include_usage", true}}));
  EXPECT_EQ((*asked.value)["usage"]["prompt_tokens"], 1100);

  use_case("refuse-member/stream_options");
  Outcome refused = generate();
  ASSERT_TRUE(refused.value.ok()) << refused.value.error().message;
  json seen = server_->requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_FALSE(json::parse(seen[2]["body"].get<std::string>()).contains("stream_options"));
  EXPECT_FALSE(refused.value->contains("usage")) << "nothing reported, nothing shown";
}

TEST_F(GenerateMarkup, FailuresGiveTheTextsOfImageToNotesOrTheirOwnAndTheirKind) {
  using Kind = nw::ErrorKind;
  struct Case {
    std::string name;
    std::string expected;
    Kind kind;
  };
  const std::string prefix(SEND_FAILURE_PREFIX);
  const Case cases[] = {
      {"status/401",
       prefix + "HTTP status client error (401 Unauthorized) for url (" + url_of("status/401") +
           "): refused by the fake service",
       Kind::Auth},
      {"status/404/-/The%20model%20%60x%60%20does%20not%20exist",
       prefix + "HTTP status client error (404 Not Found) for url (" +
           url_of("status/404/-/The%20model%20%60x%60%20does%20not%20exist") + "): The model `x` does not exist",
       Kind::NotFound},
      {"status/429",
       prefix + "HTTP status client error (429 Too Many Requests) for url (" + url_of("status/429") +
           "): refused by the fake service",
       Kind::RateLimit},
      {"status/500",
       prefix + "HTTP status server error (500 Internal Server Error) for url (" + url_of("status/500") +
           "): refused by the fake service",
       Kind::Refused},
      {"stream-length/200", std::string(TOKEN_LIMIT_TEXT), Kind::TokenLimit},
      {"prose",
       "The model gpt-4o answered in words, not code. Try a larger vision model in the settings; small ones "
       "often describe a picture instead of writing its page. Its answer: I am sorry, but I cannot turn this "
       "picture into markup.",
       Kind::WordsOnly},
      {"not-json",
       prefix + "error decoding response body: the chat-completion service answered with a body that is not JSON",
       Kind::Other},
      {"stream-error", prefix + "the chat-completion service reported an error: the model fell over", Kind::Refused},
      // A refusal inside a stream that began with 200 keeps its cause, by code or by type.
      {"stream-refusal/401", prefix + "the chat-completion service reported an error: refused in the stream (401)",
       Kind::Auth},
      {"stream-refusal/invalid_api_key/invalid_request_error",
       prefix + "the chat-completion service reported an error: refused in the stream (invalid_api_key "
                "invalid_request_error)",
       Kind::Auth},
      {"stream-refusal/model_not_found",
       prefix + "the chat-completion service reported an error: refused in the stream (model_not_found)",
       Kind::NotFound},
      {"stream-refusal/-/rate_limit_error",
       prefix + "the chat-completion service reported an error: refused in the stream (- rate_limit_error)",
       Kind::RateLimit},
      // The same from a service that ignores "stream" and refuses in a body sent with 200.
      {"whole-refusal/invalid_api_key",
       prefix + "the chat-completion service reported an error: refused in the body (invalid_api_key)", Kind::Auth},
      {"null-content", "The service's reply holds no message content", Kind::Other},
      {"huge/40",
       prefix + "error reading response body from url (" + url_of("huge/40") + "): the reply is larger than 32 MiB",
       Kind::Other},
      {"gzip-bomb/64",
       prefix + "error reading response body from url (" + url_of("gzip-bomb/64") +
           "): the reply is larger than 32 MiB",
       Kind::Other},
  };
  for (const Case& c : cases) {
    use_case(c.name);
    Outcome outcome = generate();
    ASSERT_FALSE(outcome.value.ok()) << c.name;
    EXPECT_EQ(outcome.value.error().message, c.expected) << c.name;
    EXPECT_EQ(nw::error_kind_name(outcome.value.error().kind), nw::error_kind_name(c.kind)) << c.name;
  }

  setenv("OPENAI_BASE_URL", ("http://127.0.0.1:" + std::to_string(nw::testing::closed_port()) + "/v1").c_str(), 1);
  Outcome refused = generate();
  ASSERT_FALSE(refused.value.ok());
  EXPECT_TRUE(refused.value.error().message.starts_with(prefix + "error sending request for url (http://127.0.0.1:"))
      << refused.value.error().message;
  EXPECT_EQ(nw::error_kind_name(refused.value.error().kind), "network");
}

TEST_F(GenerateMarkup, SilenceAndRefusedBodiesThatNeverComeAreBounded) {
  GenerationOptions options;
  options.stall_limit = 2s;
  options.refused_body_time = 1s;
  for (std::string_view name : {"hang", "stream-stall"}) {
    use_case(name);
    auto started = Clock::now();
    Outcome outcome = generate(options);
    ASSERT_FALSE(outcome.value.ok()) << name;
    EXPECT_EQ(outcome.value.error().message, "The service sent nothing for 2 seconds") << name;
    EXPECT_EQ(nw::error_kind_name(outcome.value.error().kind), "timeout") << name;
    EXPECT_LT(outcome.ended - started, 6s) << name;
  }
  EXPECT_EQ(stall_text(60s), "The service sent nothing for 60 seconds");

  // The body of this refusal never starts: its own time bound ends the wait, long before the stall bound.
  options.stall_limit = 60s;
  use_case("headers-only/401");
  auto started = Clock::now();
  Outcome outcome = generate(options);
  ASSERT_FALSE(outcome.value.ok());
  EXPECT_EQ(outcome.value.error().message, std::string(SEND_FAILURE_PREFIX) +
                                               "HTTP status client error (401 Unauthorized) for url (" +
                                               url_of("headers-only/401") + ")");
  EXPECT_LT(outcome.ended - started, 20s);
}

TEST_F(GenerateMarkup, TheKeyNeverAppearsInAFailure) {
  for (std::string_view name : {"key-in-reason", "key-in-redirect"}) {
    use_case(name);
    Outcome outcome = generate();
    ASSERT_FALSE(outcome.value.ok()) << name;
    const std::string& text = outcome.value.error().message;
    EXPECT_EQ(text.find(kKey), std::string::npos) << text;
    EXPECT_NE(text.find("[redacted]"), std::string::npos) << text;
    EXPECT_TRUE(text.find("(401 ") != std::string::npos || text.find("(404 ") != std::string::npos) << text;
    // Removing the key from the text keeps the cause.
    const nw::ErrorKind kind = outcome.value.error().kind;
    EXPECT_TRUE(kind == nw::ErrorKind::Auth || kind == nw::ErrorKind::NotFound) << nw::error_kind_name(kind);
  }
}

TEST_F(GenerateMarkup, StopEndsTheTransferAtOnce) {
  use_case("stream/20000");
  GenerationTicket ticket("gen-1");
  auto running = std::async(std::launch::async, [&] { return generate(ticket.cancellation()); });
  ASSERT_TRUE(wait_for_requests(1));
  std::this_thread::sleep_for(300ms);  // mid-stream
  auto stopped_at = Clock::now();
  stop_generation("no-such-generation");
  stop_generation("gen-1");
  ASSERT_EQ(running.wait_for(2s), std::future_status::ready);
  Outcome outcome = running.get();
  ASSERT_FALSE(outcome.value.ok());
  EXPECT_EQ(outcome.value.error().message, "Stopped");
  EXPECT_EQ(nw::error_kind_name(outcome.value.error().kind), "stopped");
  EXPECT_LT(outcome.ended - stopped_at, 200ms);
  EXPECT_FALSE(outcome.pieces.empty());
  EXPECT_TRUE(wait_for_requests(1, /*aborted=*/true)) << server_->requests()[0]["aborted"];

  // A cancellation that comes before the request sends nothing.
  Cancellation early;
  early.cancel();
  Outcome never = generate(early);
  EXPECT_EQ(never.value.error().message, "Stopped");
  EXPECT_EQ(nw::error_kind_name(never.value.error().kind), "stopped");
  EXPECT_EQ(server_->requests().size(), 1u);
}

TEST_F(GenerateMarkup, AFinishedStreamIsNotAbortedByTheClient) {
  use_case("stream/100");
  ASSERT_TRUE(generate().value.ok());
  ASSERT_TRUE(wait_for_requests(1));
  EXPECT_EQ(server_->requests()[0]["aborted"], false);
}

}  // namespace
