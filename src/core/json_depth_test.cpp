#include "core/json_depth.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using nw::json_nesting_exceeds;

TEST(JsonDepth, CountsNestingOutsideStringsOnly) {
  auto nested = [](size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); };
  EXPECT_FALSE(json_nesting_exceeds(nested(512)));
  EXPECT_TRUE(json_nesting_exceeds(nested(513)));
  EXPECT_FALSE(json_nesting_exceeds("{\"a\":[{\"b\":[]}]}", 4));
  EXPECT_TRUE(json_nesting_exceeds("{\"a\":[{\"b\":[]}]}", 3));
  EXPECT_FALSE(json_nesting_exceeds("[\"" + std::string(1000, '[') + "\"]", 1));
  EXPECT_FALSE(json_nesting_exceeds("[\"\\\"[[[\"]", 1));  // an escaped quote does not end the string
  EXPECT_FALSE(json_nesting_exceeds("]]]][", 1));          // stray closers do not go below zero
}

}  // namespace
