#include <gtest/gtest.h>

#include "openai/openai.h"

namespace {

using nw::openai::sanitize_json_in_openai_response;

TEST(SanitizeReply, TrimsWhiteSpaceAndStripsJsonFences) {
  struct Case {
    std::string_view reply;
    std::string_view expected;
  };
  const Case cases[] = {
      {"\n```json\n{\"a\":1}\n```", "{\"a\":1}"},
      {"  \n {\"a\": 1} \n\t", "{\"a\": 1}"},
      {"```json```", ""},
      {"```json```json\n[1]\n```", "[1]"},
      {"```json\n[1]\n``````", "[1]"},
      {"", ""},
      {" \t\r\n\v\f", ""},
      // Unicode white space: no-break space, em space, ideographic space, next line, line separator.
      {"\u00a0{\"a\":1}\u2003", "{\"a\":1}"},
      {"\u3000```json\n{}\n```\u0085", "{}"},
      {"\u2028\u205f[]\u1680\u202f", "[]"},
      // Only trimmed: fence without "json", in capitals, after other text, or never closed.
      {"```\n{}\n```", "```\n{}\n```"},
      {"```JSON\n{}\n```", "```JSON\n{}\n```"},
      {"Here: ```json\n{}\n```", "Here: ```json\n{}\n```"},
      {" ```json\n{\"a\": 1", "```json\n{\"a\": 1"},
      // Text inside stays untouched, non-white-space characters at the ends too.
      {"\u00e9 x \u00a0", "\u00e9 x"},
      {"\u200b[]", "\u200b[]"},          // zero-width space is not White_Space
      {"\xff [] \xc2", "\xff [] \xc2"},  // stray bytes are kept
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sanitize_json_in_openai_response(c.reply), c.expected) << "reply: " << c.reply;
  }
}

}  // namespace
