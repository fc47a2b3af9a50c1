// gtest first: the X11 headers define macros (None, Bool) that clash with it.
#include <gtest/gtest.h>
// then the X11 side
#include <X11/X.h>
#include <X11/keysym.h>

#include "platform/x11/x11_accelerator.h"

namespace nw::platform {
namespace {

struct Case {
  const char* text;
  unsigned int modifiers;
  unsigned long keysym;
  const char* label_or_error;
  bool ok = true;
};

const Case kCases[] = {
    {"Command+Ctrl+a", Mod4Mask | ControlMask, XK_a, "Super+Ctrl+A"},
    {"Command+Ctrl+A", Mod4Mask | ControlMask, XK_a, "Super+Ctrl+A"},
    {"super+control+shift+option+F5", Mod4Mask | ControlMask | ShiftMask | Mod1Mask, XK_F5, "Super+Ctrl+Shift+Alt+F5"},
    {"Alt+space", Mod1Mask, XK_space, "Alt+space"},
    {"a", 0, XK_a, "A"},
    {"Hyper+a", 0, 0, "unknown modifier `Hyper` in shortcut `Hyper+a`", false},
    {"Ctrl+Control+a", 0, 0, "modifier `Control` given twice in shortcut `Ctrl+Control+a`", false},
    {"Ctrl+", 0, 0, "no key in shortcut `Ctrl+`", false},
    {"", 0, 0, "no key in shortcut ``", false},
    {"Ctrl+NoSuchKey", 0, 0, "unknown key `NoSuchKey` in shortcut `Ctrl+NoSuchKey`", false},
};

TEST(X11Accelerator, ParsesModifiersAndKey) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    const auto parsed = parse_accelerator(c.text);
    if (!c.ok) {
      ASSERT_FALSE(parsed.ok());
      EXPECT_EQ(parsed.error().message, c.label_or_error);
      continue;
    }
    ASSERT_TRUE(parsed.ok()) << parsed.error().message;
    EXPECT_EQ(parsed->modifiers, c.modifiers);
    EXPECT_EQ(parsed->keysym, c.keysym);
    EXPECT_EQ(parsed->label, c.label_or_error);
  }
}

}  // namespace
}  // namespace nw::platform
