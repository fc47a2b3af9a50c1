#include <gio/gio.h>
#include <gtest/gtest.h>

#include <string>

#include "markup/stack.h"

namespace {

TEST(StackRuntimes, EveryRuntimeIsEmbedded) {
  for (const nw::markup::Stack& stack : nw::markup::stacks()) {
    for (std::string_view path : stack.runtimes) {
      const std::string resource = std::string(nw::markup::kRuntimeResourceRoot) + std::string(path);
      g_autoptr(GBytes) data = g_resources_lookup_data(resource.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
      ASSERT_NE(data, nullptr) << stack.label << ": " << path;
      EXPECT_GT(g_bytes_get_size(data), 1000u) << stack.label << ": " << path;
    }
  }
}

}  // namespace
