// Overlay latency probe: presses the capture shortcut (Super+Ctrl+A) through XTest and times,
// from X events, how long the overlay window takes to be mapped and to receive the keyboard
// focus, and, from the screen's pixels, how long until the overlay's page has painted its first
// frame there: the strip at the top middle of the screen where the page draws its hint (white text
// on a dark box) is read before the press and then every millisecond or so until it holds more
// white pixels than before (the main window must lie elsewhere and the screen there be of a colour,
// so that a blank or dimmed window does not count). The overlay is the toplevel titled "Notewick" whose size is the
// whole screen (the main window has the same title but is 800x600).
//
// Usage: overlay_latency WARM_SHOWS
// The application must have just started (main window shown, no overlay yet): the first show
// creates the overlay, the warm ones show it again after a hide. Prints one line per show:
//   show first|warm map_ms=<press to MapNotify> focus_ms=<press to FocusIn>
//     painted_ms=<press to the hint on screen> ready_ms=<the latest of the three>
// and exits 1 when a show or hide does not happen within 10 s.
#define _GNU_SOURCE
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static long long now_ns(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

static int ignore_x_errors(Display* display, XErrorEvent* event) {
  (void)display;
  (void)event;
  return 0;  // windows may vanish between an event and our look at them
}

static Display* display;
static Window overlay;
static long long mapped_at, unmapped_at, focused_at, painted_at;
static int shown(void);

static int is_overlay(Window window) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes) || attributes.override_redirect) return 0;
  if (attributes.width != DisplayWidth(display, DefaultScreen(display)) ||
      attributes.height != DisplayHeight(display, DefaultScreen(display))) {
    return 0;
  }
  char* name = NULL;
  int match = XFetchName(display, window, &name) && name && strcmp(name, "Notewick") == 0;
  if (name) XFree(name);
  return match;
}

// Watches a new toplevel; it becomes the overlay once it maps at the overlay's size.
static void watch(Window window) {
  XSelectInput(display, window, StructureNotifyMask | FocusChangeMask);
  XWindowAttributes attributes;
  if (!overlay && XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable &&
      is_overlay(window)) {
    overlay = window;  // mapped before we could listen: take the time we noticed it
    mapped_at = now_ns();
  }
}

static void handle(const XEvent* event, long long at) {
  switch (event->type) {
    case CreateNotify:
      if (event->xcreatewindow.parent == DefaultRootWindow(display)) watch(event->xcreatewindow.window);
      break;
    case MapNotify:
      if (!overlay && event->xmap.window == event->xmap.event && is_overlay(event->xmap.window)) {
        overlay = event->xmap.window;
      }
      if (overlay && event->xmap.window == overlay && event->xmap.event == overlay) mapped_at = at;
      break;
    case UnmapNotify:
      if (overlay && event->xunmap.window == overlay && event->xunmap.event == overlay) unmapped_at = at;
      break;
    case FocusIn:
      // Focus on the toplevel or on the focus window GDK keeps inside it; not pointer-only focus.
      // Focus moved during the shortcut's key grab comes as NotifyWhileGrabbed; NotifyGrab and
      // NotifyUngrab only tell of grabs starting and ending.
      if (overlay && event->xfocus.window == overlay && event->xfocus.detail != NotifyPointer &&
          (event->xfocus.mode == NotifyNormal || event->xfocus.mode == NotifyWhileGrabbed)) {
        focused_at = at;
      }
      break;
    default:
      break;
  }
}

// Reads events until `done` holds or `timeout_ms` passes; each event is stamped when read.
static int pump(int (*done)(void), long timeout_ms) {
  const long long end = now_ns() + timeout_ms * 1000000LL;
  struct pollfd fd = {ConnectionNumber(display), POLLIN, 0};
  while (!done()) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      handle(&event, now_ns());
      if (done()) return 1;
    }
    const long long left = end - now_ns();
    if (left <= 0) return 0;
    // Briefly while the screen is watched for the first paint.
    poll(&fd, 1, done == shown && !painted_at ? 1 : (int)(left / 1000000LL) + 1);
  }
  return 1;
}

// The hint's strip: the page draws it centred, 24 pixels below the top of the first monitor.
static XImage* strip_before;

static XImage* read_strip(void) {
  const int width = DisplayWidth(display, DefaultScreen(display));
  const int strip = width < 600 ? width : 600;
  return XGetImage(display, DefaultRootWindow(display), (width - strip) / 2, 16, (unsigned)strip, 40, AllPlanes,
                   ZPixmap);
}

// Pixels of the hint's text: every channel near full.
static long white_pixels(XImage* image) {
  long count = 0;
  for (int y = 0; y < image->height; y++) {
    for (int x = 0; x < image->width; x++) {
      const unsigned long pixel = XGetPixel(image, x, y);
      const unsigned long r = (pixel & image->red_mask) * 255 / image->red_mask;
      const unsigned long g = (pixel & image->green_mask) * 255 / image->green_mask;
      const unsigned long b = (pixel & image->blue_mask) * 255 / image->blue_mask;
      if (r >= 0xe0 && g >= 0xe0 && b >= 0xe0) count++;
    }
  }
  return count;
}

static long white_before;

static void look_for_paint(void) {
  if (painted_at) return;
  XImage* now = read_strip();
  if (now && white_pixels(now) >= white_before + 20) painted_at = now_ns();
  if (now) XDestroyImage(now);
}

static int shown(void) {
  look_for_paint();
  return overlay && mapped_at && focused_at && painted_at;
}
static int hidden(void) { return unmapped_at != 0; }
static int never(void) { return 0; }

// Presses and releases Super+Ctrl+A; returns the time the key press that completes it was sent.
static long long press_shortcut(void) {
  const KeyCode super = XKeysymToKeycode(display, XK_Super_L);
  const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
  const KeyCode a = XKeysymToKeycode(display, XK_a);
  XTestFakeKeyEvent(display, super, True, CurrentTime);
  XTestFakeKeyEvent(display, control, True, CurrentTime);
  XSync(display, False);
  const long long pressed = now_ns();
  XTestFakeKeyEvent(display, a, True, CurrentTime);
  XFlush(display);
  XTestFakeKeyEvent(display, a, False, CurrentTime);
  XTestFakeKeyEvent(display, control, False, CurrentTime);
  XTestFakeKeyEvent(display, super, False, CurrentTime);
  XFlush(display);
  return pressed;
}

static int show(const char* kind) {
  mapped_at = focused_at = painted_at = 0;
  if (strip_before) XDestroyImage(strip_before);
  strip_before = read_strip();
  if (!strip_before) {
    fprintf(stderr, "overlay_latency: the screen cannot be read\n");
    return 0;
  }
  white_before = white_pixels(strip_before);
  const long long pressed = press_shortcut();
  if (!pump(shown, 10000)) {
    fprintf(stderr, "overlay_latency: the overlay was not %s within 10 s (%s show)\n",
            !(overlay && mapped_at) ? "shown"
            : !focused_at           ? "focused"
                                    : "painted",
            kind);
    return 0;
  }
  const double map_ms = (double)(mapped_at - pressed) / 1e6, focus_ms = (double)(focused_at - pressed) / 1e6;
  const double painted_ms = (double)(painted_at - pressed) / 1e6;
  double ready_ms = map_ms > focus_ms ? map_ms : focus_ms;
  if (painted_ms > ready_ms) ready_ms = painted_ms;
  printf("show %s map_ms=%.1f focus_ms=%.1f painted_ms=%.1f ready_ms=%.1f\n", kind, map_ms, focus_ms, painted_ms,
         ready_ms);
  fflush(stdout);
  return 1;
}

static int hide(void) {
  unmapped_at = 0;
  press_shortcut();
  if (!pump(hidden, 10000)) {
    fprintf(stderr, "overlay_latency: the overlay was not hidden within 10 s\n");
    return 0;
  }
  return 1;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s WARM_SHOWS\n", argv[0]);
    return 2;
  }
  const int warm = atoi(argv[1]);
  display = XOpenDisplay(NULL);
  int event_base, error_base, major, minor;
  if (!display || !XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
    fprintf(stderr, "overlay_latency: no X display with the XTEST extension\n");
    return 2;
  }
  XSetErrorHandler(ignore_x_errors);
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  // Toplevels that exist already (the overlay of an earlier show included).
  Window root, parent, *children = NULL;
  unsigned int count = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
    for (unsigned int i = 0; i < count; i++) watch(children[i]);
    if (children) XFree(children);
  }
  XSync(display, False);
  if (overlay) {
    fprintf(stderr, "overlay_latency: the overlay is already shown\n");
    return 2;
  }

  if (!show("first")) return 1;
  for (int i = 0; i < warm; i++) {
    pump(never, 300);  // let the overlay's page settle before hiding it
    if (!hide()) return 1;
    pump(never, 300);  // and the main window come back
    if (!show("warm")) return 1;
  }
  pump(never, 300);
  if (!hide()) return 1;
  XCloseDisplay(display);
  return 0;
}
