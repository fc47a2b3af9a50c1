#include "main/dispatcher.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "main/commands.h"
#include "platform/main_thread.h"
#include "testing/fake_openai_process.h"

using nlohmann::json;
using nw::main::Reply;

namespace {

// Dispatches on this (main) thread and spins the loop until every reply has arrived.
std::vector<Reply> call_all(std::span<const nw::main::Command> table,
                            const std::vector<std::pair<std::string, json>>& requests) {
  nw::platform::bind_main_thread();
  std::vector<Reply> replies;
  for (const auto& [name, args] : requests) {
    nw::main::dispatch(table, {}, name, args, [&replies](Reply reply) {
      EXPECT_TRUE(nw::platform::on_main_thread());
      replies.push_back(std::move(reply));
    });
  }
  const gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
  while (replies.size() < requests.size() && g_get_monotonic_time() < deadline)
    g_main_context_iteration(nullptr, FALSE);
  return replies;
}

Reply call(std::string name, json args) {
  auto replies = call_all(nw::main::command_table(), {{std::move(name), std::move(args)}});
  EXPECT_EQ(replies.size(), 1u);
  return replies.empty() ? Reply{false, "no reply"} : replies.front();
}

TEST(Dispatcher, RequestsAgainstTheCommandTable) {
  struct Case {
    const char* name;
    json args;
    bool ok;
    json value;
  };
  const json shortcut = "Command+Control+A";
  const Case cases[] = {
      {"Screenshot", json::object(), false, "command Screenshot not found"},
      {"", json::object(), false, "command  not found"},
      {"get_screenshot_shortcut", json::object(), true, shortcut},
      {"get_screenshot_shortcut", {{"anything", {1, 2}}}, true, shortcut},
      {"get_screenshot_shortcut", json(nullptr), true, shortcut},
      {"image_to_notes",
       {{"filePath", "/x.png"}, {"apikey", "k"}, {"prompt", "p"}},
       false,
       "invalid args `apiKey` for command `image_to_notes`: command image_to_notes missing required key apiKey"},
      {"image_to_notes", json::object(), false,
       "invalid args `filePath` for command `image_to_notes`: command image_to_notes missing required key filePath"},
      {"image_to_notes",
       {{"filePath", nullptr}, {"apiKey", "k"}, {"prompt", "p"}},
       false,
       "invalid args `filePath` for command `image_to_notes`: [json.exception.type_error.302] type must be string, "
       "but is null"},
      {"image_to_notes",
       {{"filePath", "/x.png"}, {"apiKey", 7}},
       false,
       "invalid args `apiKey` for command `image_to_notes`: [json.exception.type_error.302] type must be string, "
       "but is number"},
      {"generate_questions_from_text",
       {{"apiKey", "k"}, {"model", 4}, {"prompt", "p"}, {"text", "t"}},
       false,
       "invalid args `model` for command `generate_questions_from_text`: [json.exception.type_error.302] type must "
       "be string, but is number"},
      {"screenshot", {{"coords", {{"origin", {12.5, 40}}, {"target", {1, 2}}}}}, false, nullptr},
      {"screenshot", json::object(), false,
       "invalid args `coords` for command `screenshot`: command screenshot missing required key coords"},
      {"store_api_key",
       {{"key", "k"}},
       false,
       "invalid args `apiKey` for command `store_api_key`: command store_api_key missing required key apiKey"},
      {"generate_markup",
       {{"filePath", "/x.png"}, {"apiKey", "k"}, {"prompt", "p"}},
       false,
       "invalid args `generationId` for command `generate_markup`: command generate_markup missing required key "
       "generationId"},
      {"generate_markup",
       {{"filePath", "/x.png"}, {"apiKey", "k"}, {"prompt", "p"}, {"generationId", "g"}, {"imageSize", 1024}},
       false,
       "invalid args `imageSize` for command `generate_markup`: the image size must be 512 or 2048"},
      {"generate_markup",
       {{"filePath", "/x.png"}, {"apiKey", "k"}, {"prompt", "p"}, {"generationId", "g"}, {"imageSize", 1e300}},
       false,
       "invalid args `imageSize` for command `generate_markup`: the image size must be 512 or 2048"},
      {"generate_markup",
       {{"filePath", "/x.png"}, {"apiKey", "k"}, {"prompt", "p"}, {"generationId", "g"}, {"imageSize", "512"}},
       false,
       "invalid args `imageSize` for command `generate_markup`: the image size must be 512 or 2048"},
      {"generate_markup",
       {{"filePath", "/x.png"}, {"apiKey", "k"}, {"prompt", "p"}, {"generationId", "g"}, {"replyShape", "xml"}},
       false,
       "invalid args `replyShape` for command `generate_markup`: the reply shape must be \"json\", \"fenced\", "
       "\"schema\" or \"parts\""},
      {"generate_markup",
       {{"filePath", "/x.png"}, {"apiKey", "k"}, {"prompt", "p"}, {"generationId", "g"}, {"temperature", 2.5}},
       false,
       "invalid args `temperature` for command `generate_markup`: the temperature must be from 0 to 2"},
      {"generate_markup",
       {{"filePath", "/x.png"}, {"apiKey", "k"}, {"prompt", "p"}, {"generationId", "g"}, {"seed", 1.5}},
       false,
       "invalid args `seed` for command `generate_markup`: the seed must be a whole number from 0 to 2147483647"},
      {"generate_markup",
       {{"filePath", "/x.png"}, {"apiKey", "k"}, {"prompt", "p"}, {"generationId", "g"}, {"seed", 1e300}},
       false,
       "invalid args `seed` for command `generate_markup`: the seed must be a whole number from 0 to 2147483647"},
      {"generate_markup",
       {{"filePath", "/x.png"}, {"apiKey", "k"}, {"prompt", "p"}, {"generationId", "g"}, {"variant", 0}},
       false,
       "invalid args `variant` for command `generate_markup`: the variant must be a whole number from 1 to 1000"},
      {"generate_markup",
       {{"filePath", "/x.png"}, {"apiKey", "k"}, {"prompt", "p"}, {"generationId", "g"}, {"model", ""}},
       false,
       "invalid args `model` for command `generate_markup`: the model must be a name"},
      {"store_service_settings",
       {{"settings", "https://x/v1"}},
       false,
       "invalid args `settings` for command `store_service_settings`: the settings must be an object"},
      {"store_result",
       {{"filePath", "/shots/.hidden.png"}, {"markup", ""}},
       false,
       "not a screenshot file name: \".hidden.png\""},
      {"place_preview",
       {{"x", "10"}, {"y", 0}, {"width", 1}, {"height", 1}, {"visible", true}},
       false,
       "invalid args `x` for command `place_preview`: expected a number of pixels"},
      {"place_preview",
       {{"x", 0}, {"y", 0}, {"width", 1e300}, {"height", 1}, {"visible", true}},
       false,
       "invalid args `width` for command `place_preview`: expected a number of pixels"},
      {"place_preview",
       {{"x", 0}, {"y", 0}, {"width", 1}, {"height", 1}, {"visible", 1}},
       false,
       "invalid args `visible` for command `place_preview`: expected a boolean"},
      {"load_preview",
       {{"markup", std::string(2 * 1024 * 1024 + 1, 'a')}},
       false,
       "the markup is too large to preview (2048 KB; the limit is 2048 KB)"},
      // The binary users run never runs a script in the preview for a page.
      {"evaluate_in_preview", {{"script", "return 1"}}, false, "evaluate_in_preview is only available in test builds"},
  };
  for (const Case& c : cases) {
    Reply reply = call(c.name, c.args);
    EXPECT_EQ(reply.ok, c.ok) << c.name << " " << c.args;
    if (c.value.is_null()) {
      // The decoder's own wording; the frame around it is ours.
      EXPECT_TRUE(reply.value.get<std::string>().starts_with("invalid args `coords` for command `screenshot`: "))
          << reply.value;
    } else {
      EXPECT_EQ(reply.value, c.value) << c.name << " " << c.args;
    }
    // The page's own mistake is told apart from the work's failures.
    const std::string text = reply.value.is_string() ? reply.value.get<std::string>() : "";
    if (!c.ok && (text.starts_with("invalid args") || text.ends_with(" not found"))) {
      EXPECT_EQ(nw::error_kind_name(reply.kind), "invalid_request") << c.name << " " << c.args;
    }
  }
}

// A table of our own, to see threads, order and failures independently of real commands.
const nw::main::Command kFakeTable[] = {
    {"slow", nw::main::Kind::Async,
     [](const nw::main::ArgReader& args, nw::platform::AppHandle) -> nw::Result<nw::main::Work> {
       auto delay = args.text("ms");
       if (!delay) return delay.error();
       return nw::main::Work{[ms = std::stoi(*delay)]() -> nw::Result<json> {
         EXPECT_FALSE(nw::platform::on_main_thread());
         std::this_thread::sleep_for(std::chrono::milliseconds(ms));
         return json(ms);
       }};
     }},
    {"throws", nw::main::Kind::Async,
     [](const nw::main::ArgReader&, nw::platform::AppHandle) -> nw::Result<nw::main::Work> {
       return nw::main::Work{[]() -> nw::Result<json> { throw std::runtime_error("boom"); }};
     }},
    {"sync_throws", nw::main::Kind::Sync,
     [](const nw::main::ArgReader&, nw::platform::AppHandle) -> nw::Result<nw::main::Work> {
       return nw::main::Work{[]() -> nw::Result<json> {
         EXPECT_TRUE(nw::platform::on_main_thread());
         throw 42;
       }};
     }},
    {"fails", nw::main::Kind::Async,
     [](const nw::main::ArgReader&, nw::platform::AppHandle) -> nw::Result<nw::main::Work> {
       return nw::main::Work{[]() -> nw::Result<json> { return nw::fail("it failed"); }};
     }},
};

TEST(Dispatcher, AsyncRepliesArriveInTheOrderTheirWorkEnds) {
  auto replies = call_all(kFakeTable, {{"slow", {{"ms", "300"}}}, {"slow", {{"ms", "10"}}}});
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0].value, 10);
  EXPECT_EQ(replies[1].value, 300);
}

TEST(Dispatcher, EveryFailureBecomesOneErrorReply) {
  auto replies = call_all(kFakeTable, {{"throws", {}}, {"sync_throws", {}}, {"fails", {}}, {"slow", {{"ms", 1}}}});
  ASSERT_EQ(replies.size(), 4u);
  std::vector<json> values;
  for (const Reply& reply : replies) {
    EXPECT_FALSE(reply.ok);
    values.push_back(reply.value);
  }
  {
    auto has = [&](const json& v) { return std::find(values.begin(), values.end(), v) != values.end(); };
    EXPECT_TRUE(has("internal error: boom"));
    EXPECT_TRUE(has("internal error"));
    EXPECT_TRUE(has("it failed"));
    EXPECT_TRUE(
        has("invalid args `ms` for command `slow`: [json.exception.type_error.302] type must be string, but "
            "is number"));
  }
}

// A stop sent right behind its generation is never lost, even before the work has started;
// the service here never answers, so a lost stop would leave the call unanswered.
TEST(Dispatcher, AStopRightAfterAGenerationEndsIt) {
  auto server = nw::testing::FakeOpenAI::start();
  ASSERT_NE(server, nullptr);
  setenv("OPENAI_BASE_URL", server->base_url("hang").c_str(), 1);
  const auto png = std::filesystem::temp_directory_path() / ("dispatch-" + std::to_string(getpid()) + ".png");
  // The smallest PNG: 1 x 1, grey.
  constexpr unsigned char kPng[] = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
                                    0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x00, 0x00, 0x00,
                                    0x00, 0x3a, 0x7e, 0x9b, 0x55, 0x00, 0x00, 0x00, 0x0a, 0x49, 0x44, 0x41, 0x54, 0x78,
                                    0x9c, 0x63, 0x60, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01, 0x48, 0xaf, 0xa4, 0x71, 0x00,
                                    0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
  std::ofstream(png, std::ios::binary).write(reinterpret_cast<const char*>(kPng), sizeof kPng);
  for (const std::string id : {"first", "second"}) {
    auto replies = call_all(
        nw::main::command_table(),
        {{"generate_markup", {{"filePath", png.string()}, {"apiKey", "k"}, {"prompt", "p"}, {"generationId", id}}},
         {"stop_generation", {{"generationId", id}}}});
    ASSERT_EQ(replies.size(), 2u) << id;
    EXPECT_EQ(replies[0].value, nullptr);  // the stop, answered at once
    EXPECT_FALSE(replies[1].ok);
    EXPECT_EQ(replies[1].value, "Stopped");
  }
  std::filesystem::remove(png);
  Reply unknown = call("stop_generation", {{"generationId", "never-started"}});
  EXPECT_TRUE(unknown.ok);
  EXPECT_EQ(unknown.value, nullptr);
}

}  // namespace
