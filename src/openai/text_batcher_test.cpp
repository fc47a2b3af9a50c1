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

}  // namespace
