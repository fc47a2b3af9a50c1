#include "platform/gtk/decoration_layout.h"

#include <gtest/gtest.h>

namespace nw::platform {
namespace {

using Side = std::vector<std::string>;

TEST(DecorationLayout, PlacesTheButtonsOnTheSidesTheDesktopNames) {
  struct Case {
    const char* layout;
    Side left;
    Side right;
  };
  const Case cases[] = {
      {"menu:minimize,maximize,close", {}, {"minimize", "maximize", "close"}},  // GNOME-like
      {"close,minimize,maximize:", {"close", "minimize", "maximize"}, {}},      // buttons on the left
      {"close:maximize", {"close"}, {"maximize"}},                              // split
      {"icon, close :appmenu", {"close"}, {}},                                  // spaces, unknown items
      {"close,close:close", {"close"}, {}},                                     // each button once
      {"minimize", {"minimize"}, {}},                                           // no colon: all left
      {"", {}, {}},
  };
  for (const Case& c : cases) {
    const DecorationLayout layout = parse_decoration_layout(c.layout);
    EXPECT_EQ(layout.left, c.left) << c.layout;
    EXPECT_EQ(layout.right, c.right) << c.layout;
  }
}

}  // namespace
}  // namespace nw::platform
