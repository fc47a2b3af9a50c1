// gtest first: the X11 headers define macros (None, Bool) that clash with it.
#include <gtest/gtest.h>
// then the X11 side
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gtk/gtk.h>

#include <chrono>
#include <initializer_list>
#include <vector>

#include "core/owned.h"
#include "platform/shortcut.h"
#include "platform/testing/x11_test_server.h"

namespace nw::platform {
namespace {

// A second client that types through XTest, like a user at the keyboard.
Display* keyboard() {
  static Display* display = XOpenDisplay(nullptr);
  return display;
}

KeyCode code(KeySym keysym) { return XKeysymToKeycode(keyboard(), keysym); }

void key(KeySym keysym, bool press) {
  XTestFakeKeyEvent(keyboard(), code(keysym), press ? True : False, CurrentTime);
  XSync(keyboard(), False);
}

// Presses the keys in order, then releases them in reverse order.
void chord(std::initializer_list<KeySym> keys) {
  for (KeySym k : keys) key(k, true);
  for (auto it = std::rbegin(keys); it != std::rend(keys); ++it) key(*it, false);
}

unsigned int locked_modifiers() {
  XkbStateRec state{};
  XkbGetState(keyboard(), XkbUseCoreKbd, &state);
  return state.locked_mods;
}

// Runs the main loop until `count` reaches `want` or five seconds pass.
bool wait_for(const int& count, int want) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (count < want && std::chrono::steady_clock::now() < deadline) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_usleep(2000);
  }
  return count == want;
}

class X11Shortcut : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_FALSE(testing::start_xvfb("1280x800x24").empty());
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    ASSERT_NE(keyboard(), nullptr);
  }
};

TEST_F(X11Shortcut, FiresWithCapsLockAndNumLockOn) {
  int presses = 0;
  std::vector<uint32_t> times;
  ASSERT_TRUE(shortcut_register("Command+Ctrl+a", [&] {
                ++presses;
                times.push_back(shortcut_event_time());
              }).ok());
  auto registered = shortcut_is_registered("Command+Ctrl+a");
  ASSERT_TRUE(registered.ok());
  EXPECT_TRUE(*registered);
  EXPECT_FALSE(*shortcut_is_registered("Command+Shift+a"));

  chord({XK_Super_L, XK_Control_L, XK_a});
  ASSERT_TRUE(wait_for(presses, 1));

  chord({XK_Caps_Lock});
  ASSERT_TRUE(locked_modifiers() & LockMask);
  chord({XK_Super_L, XK_Control_L, XK_a});
  ASSERT_TRUE(wait_for(presses, 2)) << "not delivered with Caps Lock on";

  chord({XK_Num_Lock});
  ASSERT_NE(locked_modifiers() & ~LockMask, 0u);
  chord({XK_Super_L, XK_Control_L, XK_a});
  ASSERT_TRUE(wait_for(presses, 3)) << "not delivered with Caps Lock and Num Lock on";

  chord({XK_Caps_Lock});
  ASSERT_EQ(locked_modifiers() & LockMask, 0u);
  chord({XK_Super_L, XK_Control_L, XK_a});
  ASSERT_TRUE(wait_for(presses, 4)) << "not delivered with Num Lock on";
  chord({XK_Num_Lock});

  // Other modifier sets do not fire: only the real chord that follows counts.
  chord({XK_Control_L, XK_a});
  chord({XK_Super_L, XK_Control_L, XK_Shift_L, XK_a});
  chord({XK_Super_L, XK_Control_L, XK_a});
  ASSERT_TRUE(wait_for(presses, 5));

  for (uint32_t time : times) EXPECT_NE(time, 0u);
  EXPECT_EQ(shortcut_event_time(), 0u) << "the time belongs to the running handler only";

  auto again = shortcut_register("Command+Ctrl+a", [] {});
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().message, "the shortcut Super+Ctrl+A is already registered");
}

TEST_F(X11Shortcut, IgnoresAutoRepeat) {
  int presses = 0;
  ASSERT_TRUE(shortcut_register("Command+Alt+r", [&] { ++presses; }).ok());
  key(XK_Super_L, true);
  key(XK_Alt_L, true);
  for (int i = 0; i < 5; ++i) key(XK_r, true);  // a held key repeats its press
  key(XK_r, false);
  key(XK_r, true);  // a new press after the release
  key(XK_r, false);
  key(XK_Alt_L, false);
  key(XK_Super_L, false);
  ASSERT_TRUE(wait_for(presses, 2));
  g_usleep(100000);
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(presses, 2);
}

int g_grab_error = 0;
int record_error(Display*, XErrorEvent* event) {
  g_grab_error = event->error_code;
  return 0;
}

// Grabs a key on another connection and reports the X error code (0 when the grab was taken).
int grab_elsewhere(Display* other, KeySym keysym, unsigned int modifiers) {
  g_grab_error = 0;
  auto* previous = XSetErrorHandler(record_error);
  XGrabKey(other, XKeysymToKeycode(other, keysym), modifiers, DefaultRootWindow(other), False, GrabModeAsync,
           GrabModeAsync);
  XSync(other, False);
  XSetErrorHandler(previous);
  return g_grab_error;
}

TEST_F(X11Shortcut, ReportsAKeyTakenByAnotherProgram) {
  const UniqueHandle<Display*, XCloseDisplay> owned_other(XOpenDisplay(nullptr));
  Display* other = owned_other.get();
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(grab_elsewhere(other, XK_b, ShiftMask | Mod1Mask), 0);

  bool fired = false;
  auto result = shortcut_register("Shift+Alt+b", [&] { fired = true; });
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "the key combination Shift+Alt+B is already taken by another program");
  EXPECT_FALSE(*shortcut_is_registered("Shift+Alt+b"));
  EXPECT_EQ(shortcut_binding("Shift+Alt+b").state, ShortcutBinding::State::Unbound) << "the page names no key";

  // The lock variants this process did grab before the refusal were given back.
  {
    const UniqueHandle<Display*, XCloseDisplay> third(XOpenDisplay(nullptr));
    EXPECT_EQ(grab_elsewhere(third.get(), XK_b, ShiftMask | Mod1Mask | LockMask), 0);
  }

  // Once the other program lets go, registering works.
  XUngrabKey(other, XKeysymToKeycode(other, XK_b), ShiftMask | Mod1Mask, DefaultRootWindow(other));
  XSync(other, False);
  EXPECT_TRUE(shortcut_register("Shift+Alt+b", [&] { fired = true; }).ok());
  EXPECT_EQ(shortcut_binding("Shift+Alt+b"),
            (ShortcutBinding{.state = ShortcutBinding::State::Bound, .keys = "Shift+Alt+B"}));
}

TEST_F(X11Shortcut, RefusesMalformedAccelerators) {
  auto registered = shortcut_register("Hyper+a", [] {});
  ASSERT_FALSE(registered.ok());
  EXPECT_EQ(registered.error().message, "unknown modifier `Hyper` in shortcut `Hyper+a`");
  auto asked = shortcut_is_registered("Ctrl+NoSuchKey");
  ASSERT_FALSE(asked.ok());
  EXPECT_EQ(asked.error().message, "unknown key `NoSuchKey` in shortcut `Ctrl+NoSuchKey`");
}

}  // namespace
}  // namespace nw::platform
