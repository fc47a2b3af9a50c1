#include "openai/loop_guard.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using nw::openai::LoopGuard;

// Feeds `text` in pieces of `piece` bytes, as a stream would; the length to keep, or npos.
size_t loop_found_in(const std::string& text, size_t piece = 7) {
  LoopGuard guard;
  for (size_t at = 0; at < text.size(); at += piece) {
    if (auto keep = guard.feed(std::string_view(text).substr(at, piece))) return *keep;
  }
  return std::string::npos;
}

std::string times(const std::string& text, int count) {
  std::string all;
  for (int i = 0; i < count; ++i) all += text;
  return all;
}

const std::string kPage = "<form class=\"space-y-4\">\n  <label>Email</label>\n  <input type=\"email\">\n";

TEST(LoopGuard, ARepeatedRunIsStoppedAndWhatCameBeforeIsKept) {
  struct Case {
    const char* what;
    std::string run;
    int repeats;
  };
  const Case cases[] = {
      {"a line of words", "  <a class=\"text-indigo-600\">Forgot password?</a>\n", 40},
      {"a block of several lines", "<div class=\"flex\">\n  <span>Item</span>\n  <span>Price</span>\n</div>\n", 30},
      {"blanks", " ", 2000},
  };
  for (const Case& c : cases) {
    std::string answer = kPage + times(c.run, c.repeats);
    size_t keep = loop_found_in(answer);
    ASSERT_NE(keep, std::string::npos) << c.what;
    // Stopped long before the end, with the page and about one copy of the run kept (the run may
    // be found rotated by the characters it shares with the page's end).
    EXPECT_LT(keep, answer.size() / 2) << c.what;
    EXPECT_GE(keep, kPage.size()) << c.what;
    EXPECT_LT(keep, kPage.size() + 2 * c.run.size()) << c.what;
  }
}

TEST(LoopGuard, ALineOfWordsSeenManyTimesAmongOthersIsALoop) {
  std::string answer;
  for (int i = 0; i < 40; ++i) answer += "Forgot password?\nSign in " + std::to_string(i) + "\n";
  size_t keep = loop_found_in(answer);
  ASSERT_NE(keep, std::string::npos);
  EXPECT_EQ(answer.substr(0, keep), "Forgot password?");
}

TEST(LoopGuard, PagesThatRepeatTheirShapeAreNoLoop) {
  std::string table = "<table>\n";
  for (int i = 0; i < 60; ++i) {
    table += "  <tr>\n    <td class=\"px-6 py-4 whitespace-nowrap text-sm text-gray-500\">\n      Row " +
             std::to_string(i) + "\n    </td>\n  </tr>\n";
  }
  std::string few = kPage + times("  <li class=\"py-2 border-b\">Same item</li>\n", 6);
  std::string closers = "<div>" + times("<div>", 30) + times("</div>\n", 31);
  for (const std::string& page : {table, few, closers}) EXPECT_EQ(loop_found_in(page), std::string::npos) << page;
}

}  // namespace
