// Global shortcuts on X11: passive key grabs on the root window of GDK's display, delivered
// through a GDK event filter on the main thread. All functions here run on the main thread.
#include "platform/x11/shortcut_x11.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

#include <string>
#include <vector>

#include "platform/x11/x11_accelerator.h"

namespace nw::platform::x11 {

namespace {

constexpr unsigned int kModifierBits =
    ShiftMask | LockMask | ControlMask | Mod1Mask | Mod2Mask | Mod3Mask | Mod4Mask | Mod5Mask;
// Auto-repeat presses follow each other within the repeat interval; a press this long after
// the previous one is a new press even if its release went unseen.
constexpr Time kRepeatWindowMs = 1000;

struct Grab {
  KeyCode keycode = 0;
  unsigned int modifiers = 0;
  unsigned int locks = 0;  // lock modifiers ignored when matching
  std::function<void()> handler;
  bool down = false;
  Time last_press = 0;
  Time last_release = 0;
};

std::vector<Grab> g_grabs;
uint32_t g_event_time = 0;
bool g_filter_installed = false;
// Without detectable auto-repeat the server sends a release and a press, with one time, per repeat.
bool g_detectable_repeat = false;

Result<GdkDisplay*> x11_display() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return fail("no display is open");
  if (!GDK_IS_X11_DISPLAY(display)) return fail("global shortcuts need an X11 display");
  return display;
}

// The modifier bit that holds `keysym` in the current modifier map, 0 when none does.
unsigned int modifier_mask_of(Display* display, KeySym keysym) {
  const KeyCode keycode = XKeysymToKeycode(display, keysym);
  XModifierKeymap* map = XGetModifierMapping(display);
  if (!map) return 0;
  unsigned int mask = 0;
  for (int modifier = 0; modifier < 8 && keycode != 0; ++modifier) {
    for (int i = 0; i < map->max_keypermod; ++i) {
      if (map->modifiermap[modifier * map->max_keypermod + i] == keycode) mask = 1u << modifier;
    }
  }
  XFreeModifiermap(map);
  return mask;
}

// Every combination of the lock bits, so the grab holds whatever locks are on.
std::vector<unsigned int> lock_combinations(unsigned int locks) {
  std::vector<unsigned int> combos{0};
  for (unsigned int bit = 1; bit <= Mod5Mask; bit <<= 1) {
    if (!(locks & bit)) continue;
    const size_t count = combos.size();
    for (size_t i = 0; i < count; ++i) combos.push_back(combos[i] | bit);
  }
  return combos;
}

bool is_repeat(const Grab& grab, Time time) {
  if (!g_detectable_repeat && time == grab.last_release) return true;
  return grab.down && time - grab.last_press < kRepeatWindowMs;
}

void handle_press(Grab& grab, Time time) {
  const bool repeat = is_repeat(grab, time);
  grab.down = true;
  grab.last_press = time;
  if (repeat) return;
  // The handler may register further shortcuts, which can move the grab: call a copy.
  const auto handler = grab.handler;
  g_event_time = uint32_t(time);
  handler();
  g_event_time = 0;
}

GdkFilterReturn filter_key_events(GdkXEvent* native, GdkEvent*, gpointer) {
  const auto* event = static_cast<XEvent*>(native);
  if (event->type != KeyPress && event->type != KeyRelease) return GDK_FILTER_CONTINUE;
  const XKeyEvent& key = event->xkey;
  for (Grab& grab : g_grabs) {
    if (grab.keycode != key.keycode) continue;
    if (event->type == KeyRelease) {
      grab.down = false;
      grab.last_release = key.time;
      continue;
    }
    if ((key.state & kModifierBits & ~grab.locks) != grab.modifiers) continue;
    handle_press(grab, key.time);
    return GDK_FILTER_REMOVE;
  }
  return GDK_FILTER_CONTINUE;
}

void install_filter(Display* display) {
  if (g_filter_installed) return;
  // Every window of ours, not just the root: while the grab is active the release may be
  // reported to one of our windows.
  gdk_window_add_filter(nullptr, filter_key_events, nullptr);
  Bool supported = False;
  XkbSetDetectableAutoRepeat(display, True, &supported);
  g_detectable_repeat = supported;
  g_filter_installed = true;
}

void ungrab_all(GdkDisplay* gdk_display, Display* display, KeyCode keycode, unsigned int modifiers,
                unsigned int locks) {
  gdk_x11_display_error_trap_push(gdk_display);
  for (unsigned int combo : lock_combinations(locks)) {
    XUngrabKey(display, keycode, modifiers | combo, DefaultRootWindow(display));
  }
  XSync(display, False);  // the keys are free when we return
  gdk_x11_display_error_trap_pop_ignored(gdk_display);
}

Result<KeyCode> keycode_for(Display* display, const X11Accelerator& accelerator) {
  const KeyCode keycode = XKeysymToKeycode(display, accelerator.keysym);
  if (keycode == 0) return fail("the key of " + accelerator.label + " is not on the keyboard");
  return keycode;
}

const Grab* find_grab(KeyCode keycode, unsigned int modifiers) {
  for (const Grab& grab : g_grabs) {
    if (grab.keycode == keycode && grab.modifiers == modifiers) return &grab;
  }
  return nullptr;
}

}  // namespace

Result<bool> shortcut_is_registered(std::string_view text) {
  auto accelerator = parse_accelerator(text);
  if (!accelerator) return accelerator.error();
  auto gdk_display = x11_display();
  if (!gdk_display) return gdk_display.error();
  auto keycode = keycode_for(gdk_x11_display_get_xdisplay(*gdk_display), *accelerator);
  if (!keycode) return keycode.error();
  return find_grab(*keycode, accelerator->modifiers) != nullptr;
}

Result<void> shortcut_register(std::string_view text, std::function<void()> handler) {
  auto accelerator = parse_accelerator(text);
  if (!accelerator) return accelerator.error();
  auto gdk_display = x11_display();
  if (!gdk_display) return gdk_display.error();
  Display* display = gdk_x11_display_get_xdisplay(*gdk_display);
  auto keycode = keycode_for(display, *accelerator);
  if (!keycode) return keycode.error();
  if (find_grab(*keycode, accelerator->modifiers))
    return fail("the shortcut " + accelerator->label + " is already registered");

  const unsigned int locks =
      LockMask | modifier_mask_of(display, XK_Num_Lock) | modifier_mask_of(display, XK_Scroll_Lock);
  const unsigned int modifiers = accelerator->modifiers;
  gdk_x11_display_error_trap_push(*gdk_display);
  for (unsigned int combo : lock_combinations(locks & ~modifiers)) {
    XGrabKey(display, *keycode, modifiers | combo, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync);
  }
  const int error = gdk_x11_display_error_trap_pop(*gdk_display);  // syncs with the server first
  if (error != 0) {
    ungrab_all(*gdk_display, display, *keycode, modifiers, locks & ~modifiers);
    if (error == BadAccess)
      return fail("the key combination " + accelerator->label + " is already taken by another program");
    return fail("cannot grab the key combination " + accelerator->label + " (X error " + std::to_string(error) + ")");
  }
  install_filter(display);
  g_grabs.push_back(Grab{*keycode, modifiers, locks & ~modifiers, std::move(handler)});
  return {};
}

uint32_t shortcut_event_time() { return g_event_time; }

ShortcutBinding shortcut_binding(std::string_view text) {
  auto registered = shortcut_is_registered(text);
  if (!registered || !*registered) return {};
  return {.state = ShortcutBinding::State::Bound, .keys = parse_accelerator(text)->label};
}

}  // namespace nw::platform::x11
