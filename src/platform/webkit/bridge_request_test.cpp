#include "platform/webkit/bridge_request.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using nlohmann::json;
using nw::platform::decode_bridge_request;

std::string nested_args(size_t levels) {
  return R"({"id":7,"cmd":"c","args":{"a":)" + std::string(levels, '[') + std::string(levels, ']') + "}}";
}

TEST(BridgeRequest, TextThatIsNotJsonIsRefusedUnderItsId) {
  struct Case {
    const char* what;
    std::string text;
    json id;
  };
  const Case cases[] = {
      {"lone surrogate escape", R"({"id":7,"cmd":"c","args":{"s":"\ud800"}})", 7},
      {"lone low surrogate escape", R"({"id":7,"cmd":"c\udc00","args":{}})", 7},
      {"raw encoded surrogate", "{\"id\":7,\"cmd\":\"c\",\"args\":{\"s\":\"\xED\xA0\x80\"}}", 7},
      {"bytes that are not UTF-8", "{\"id\":\"x\",\"cmd\":\"\xFF\"}", "x"},
      {"number beyond a double", R"({"id":7,"cmd":"c","args":{"n":1e400}})", 7},
      {"negative overflow", R"({"id":7,"cmd":"c","args":{"n":-1e999}})", 7},
      {"5,000 levels of nesting", nested_args(5000), 7},
      {"cut short", R"({"id":12,"cmd":"c","ar)", 12},
      {"no id at all", R"({"cmd":"\ud800"})", nullptr},
      {"an object as id", R"({"id":{"n":[1,{"k":"v"}],"e":{}},"cmd":"c","ar)",
       json::parse(R"({"n":[1,{"k":"v"}],"e":{}})")},
      {"an array as id, deep nesting after it",
       R"({"id":[2,[3]],"cmd":"c","args":{"a":)" + std::string(5000, '[') + "}}", json::parse("[2,[3]]")},
      {"an id cut short", R"({"id":{"n":[1,)", nullptr},
      {"an id nested past the bound", R"({"id":)" + std::string(5000, '[') + std::string(5000, ']') + "}", nullptr},
      {"an array", "[1,2]", nullptr},
      {"empty", "", nullptr},
  };
  for (const Case& c : cases) {
    auto request = decode_bridge_request(c.text);
    EXPECT_EQ(request.error, "malformed command request") << c.what;
    EXPECT_EQ(request.id, c.id) << c.what;
  }
}

TEST(BridgeRequest, DecodesAWellFormedRequest) {
  auto request = decode_bridge_request(R"({"id":3,"cmd":"screenshot","args":{"coords":{"x":1}},"extra":[]})");
  EXPECT_EQ(request.error, "");
  EXPECT_EQ(request.id, 3);
  EXPECT_EQ(request.command, "screenshot");
  EXPECT_EQ(request.args, json::parse(R"({"coords":{"x":1}})"));

  // Nesting up to the bound is still a request; args may be absent; a paired surrogate is fine.
  EXPECT_EQ(decode_bridge_request(nested_args(500)).error, "");
  EXPECT_EQ(decode_bridge_request(R"({"id":1,"cmd":"\ud83d\ude00"})").command, "\xF0\x9F\x98\x80");
  EXPECT_EQ(decode_bridge_request(R"({"id":1,"cmd":"c"})").args, json::object());
  // Every id comes back as it came, whatever its JSON type.
  for (const char* id : {R"({"a":[1,2]})", "[1,\"x\"]", "\"7\"", "2.5", "true", "null", "-3"}) {
    const auto echoed = decode_bridge_request(std::string(R"({"cmd":"c","id":)") + id + "}");
    EXPECT_EQ(echoed.error, "") << id;
    EXPECT_EQ(echoed.id, json::parse(id)) << id;
  }
  auto no_command = decode_bridge_request(R"({"id":4,"cmd":5})");
  EXPECT_EQ(no_command.error, "malformed command request");
  EXPECT_EQ(no_command.id, 4);
}

TEST(BridgeReply, AFailureKeepsItsTextAsTheValueAndAddsItsKind) {
  EXPECT_EQ(json::parse(nw::platform::encode_bridge_reply(5, json{{"a", 1}})),
            json::parse(R"({"id":5,"ok":true,"value":{"a":1}})"));
  EXPECT_EQ(json::parse(nw::platform::encode_bridge_reply(
                "x", nw::fail(nw::ErrorKind::Auth, "HTTP status client error (401 Unauthorized)"))),
            json::parse(R"j({"id":"x","ok":false,"value":"HTTP status client error (401 Unauthorized)",
                              "error":{"kind":"auth","message":"HTTP status client error (401 Unauthorized)"}})j"));
  // Bytes that are not UTF-8 (a service's text passed on) are replaced, not thrown over.
  auto broken = json::parse(nw::platform::encode_bridge_reply(1, nw::fail("bad \xFF byte")));
  EXPECT_EQ(broken["error"]["kind"], "other");
  EXPECT_EQ(broken["value"], "bad \xEF\xBF\xBD byte");
}

}  // namespace
