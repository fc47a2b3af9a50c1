#include "core/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr const char* R = "\xEF\xBF\xBD";

std::string r(int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += R;
  return out;
}

TEST(ValidUtf8, ReplacesEachMaximalIllFormedSubpartWithOneReplacementCharacter) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"a\xE2\x82.png", "a\xEF\xBF\xBD.png"},           // a truncated three-byte sequence is one subpart
      {"\xF0\x9F\x98", r(1)},                           // truncated at the end of input
      {"\xE2\x82\xE2\x82\xAC", r(1) + "\xE2\x82\xAC"},  // the second lead starts afresh
      {"\x80\xBF", r(2)},                               // stray continuation bytes, one each
      {"\xC0\xAF", r(2)},                               // overlong lead: never starts a sequence
      {"\xE0\x80\x80", r(3)},                           // overlong three-byte form
      {"\xED\xA0\x80", r(3)},                           // an encoded surrogate
      {"\xF4\x90\x80\x80", r(4)},                       // above U+10FFFF
      {"\xF5\xFF", r(2)},
      {"\xF1\x80\x80", r(1)},  // three of four bytes
      {std::string("a\0b", 3), std::string("a\0b", 3)},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nw::to_valid_utf8(c.input), c.expected) << testing::PrintToString(c.input);
    // Valid exactly when the repair changes nothing.
    EXPECT_EQ(nw::is_valid_utf8(c.input), c.input == c.expected) << testing::PrintToString(c.input);
  }
}

}  // namespace
