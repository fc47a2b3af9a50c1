#include "openai/sse_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using nw::openai::SseParser;
using Events = std::vector<std::string>;

Events parse_in_pieces(std::string_view stream, const std::vector<size_t>& cuts) {
  SseParser parser;
  Events events;
  auto sink = [&](std::string_view data) { events.emplace_back(data); };
  size_t from = 0;
  for (size_t cut : cuts) {
    parser.feed(stream.substr(from, cut - from), sink);
    from = cut;
  }
  parser.feed(stream.substr(from), sink);
  parser.finish(sink);
  return events;
}

TEST(SseParser, EventsAreTheSameHoweverTheStreamIsCut) {
  struct Case {
    const char* name;
    std::string stream;
    Events events;
  };
  const Case cases[] = {
      {"LF", "data: {\"a\":1}\n\ndata: [DONE]\n\n", {"{\"a\":1}", "[DONE]"}},
      {"CRLF", "data: one\r\n\r\ndata: two\r\n\r\n", {"one", "two"}},
      {"CR alone", "data: one\r\rdata: two\r\r", {"one", "two"}},
      {"mixed endings", "data: one\r\n\ndata: two\n\r\n", {"one", "two"}},
      {"comments and other fields", ": keep-alive\n\nevent: delta\nid: 7\nretry: 100\ndata: x\n\n:\n\n", {"x"}},
      {"multi-line data", "data: first\ndata:second\ndata\ndata:  spaced\n\n", {"first\nsecond\n\n spaced"}},
      {"only one space is dropped, colons in the value stay", "data:  a: b\n\n", {" a: b"}},
      {"events without data are not delivered", "event: ping\n\n\n\ndata: y\n\n", {"y"}},
      {"an event left open at the end", "data: last", {"last"}},
      {"empty data is an event", "data:\n\n", {""}},
      {"unicode", "data: \xc3\xa9t\xc3\xa9 \xe4\xb8\xad\r\n\r\n", {"\xc3\xa9t\xc3\xa9 \xe4\xb8\xad"}},
      {"nothing", "", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_in_pieces(c.stream, {}), c.events) << c.name << ", whole";
    for (size_t cut = 0; cut <= c.stream.size(); ++cut) {
      EXPECT_EQ(parse_in_pieces(c.stream, {cut}), c.events) << c.name << ", cut at " << cut;
    }
    std::vector<size_t> every_byte;
    for (size_t cut = 1; cut < c.stream.size(); ++cut) every_byte.push_back(cut);
    EXPECT_EQ(parse_in_pieces(c.stream, every_byte), c.events) << c.name << ", byte by byte";
  }
}

TEST(SseParser, EventsArriveAsSoonAsTheirBlankLineDoes) {
  SseParser parser;
  Events events;
  auto sink = [&](std::string_view data) { events.emplace_back(data); };
  parser.feed("data: a\n", sink);
  EXPECT_TRUE(events.empty());
  parser.feed("\ndata: b", sink);
  EXPECT_EQ(events, Events{"a"});
  parser.feed("\r", sink);
  parser.feed("\n\r\n", sink);
  EXPECT_EQ(events, (Events{"a", "b"}));
}

}  // namespace
