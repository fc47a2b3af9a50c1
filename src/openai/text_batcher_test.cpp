#include "openai/text_batcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using nw::openai::TextBatcher;

TEST(TextBatcher, TheFirstPieceGoesAtOnceAndTheRestWaitForTheInterval) {
  std::vector<std::string> sent;
  TextBatcher batcher([&](std::string_view text) { sent.emplace_back(text); }, 1h);
  batcher.add("a");
  batcher.add("b");
  batcher.add("c");
  batcher.flush_if_due();
  EXPECT_EQ(sent, std::vector<std::string>{"a"});
  batcher.flush();
  batcher.flush();  // nothing held: nothing sent
  EXPECT_EQ(sent, (std::vector<std::string>{"a", "bc"}));
}

TEST(TextBatcher, WithNoIntervalEveryPieceGoesOnItsOwn) {
  std::vector<std::string> sent;
  TextBatcher batcher([&](std::string_view text) { sent.emplace_back(text); }, 0ms);
  for (const char* piece : {"x", "y", "z"}) batcher.add(piece);
  EXPECT_EQ(sent, (std::vector<std::string>{"x", "y", "z"}));
}

// A huge piece goes out in messages of at most the bound, one per interval while the stream runs
// and the rest at its end, each cut between characters.
TEST(TextBatcher, AHugePieceGoesOutInBoundedMessagesCutBetweenCharacters) {
  std::vector<std::string> sent;
  TextBatcher batcher([&](std::string_view text) { sent.emplace_back(text); }, 1h, 1000);
  std::string huge;
  while (huge.size() < 10'000) huge += "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80";  // 1 to 4 bytes a character
  batcher.add(huge);
  batcher.flush_if_due();
  ASSERT_EQ(sent.size(), 1u) << "one message per interval";
  batcher.flush();
  std::string joined;
  for (size_t i = 0; i < sent.size(); ++i) {
    EXPECT_LE(sent[i].size(), 1000u);
    if (i + 1 < sent.size()) {
      EXPECT_GE(sent[i].size(), 997u) << "a cut moves back at most to a character's start";
    }
    EXPECT_NE(static_cast<unsigned char>(sent[i].front()) & 0xC0, 0x80) << "a message starts inside a character";
    joined += sent[i];
  }
  EXPECT_EQ(joined, huge);
  EXPECT_GE(sent.size(), 10u);
}

// Past the streamed total nothing more goes out (the reply carries the whole answer), and the cut
// falls between characters.
TEST(TextBatcher, TextPastTheStreamedTotalIsNotSent) {
  std::string sent;
  TextBatcher batcher([&](std::string_view text) { sent += text; }, 0ms, 4, 10);
  for (const char* piece : {"abcdef", "g\xc3\xa9\xc3\xa9", "more", "and more"}) batcher.add(piece);
  batcher.flush();
  EXPECT_EQ(sent, "abcdefg\xc3\xa9");
}

}  // namespace
