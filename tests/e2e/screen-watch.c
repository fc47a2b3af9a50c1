// Watches an X screen from outside while a program starts: who holds the keyboard focus, which
// top-level windows are shown (managed or override-redirect, with their place), and whether any
// pixel outside the managed windows' frames differs from the desktop's one colour (a window
// flashing on screen without the window manager). First it makes the desktop that colour, as a
// desktop's background is set (the root's background and the _XROOTPMAP_ID pixmap a compositing
// manager paints). Reads the screen every few milliseconds until its standard input closes.
//
// Usage: screen-watch RRGGBB WORST.ppm
// Prints "ready" once the screen shows the colour outside the managed frames, then one line per
// change, each with milliseconds since the start:
//   focus <ms> <top-level window holding the focus, or 0>
//   shown <ms> <window> override=<0|1> <x> <y> <width> <height>
//   hidden <ms> <window>
//   stray <ms> <pixels outside the managed frames that are not the root's colour>  (on each new most)
// and writes the frame with the most such pixels to WORST.ppm.
#define _GNU_SOURCE
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#define MAX_WINDOWS 512

static struct timespec started;

static double ms(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)(now.tv_sec - started.tv_sec) * 1000.0 + (double)(now.tv_nsec - started.tv_nsec) / 1e6;
}

static int ignore_errors(Display* display, XErrorEvent* event) {
  (void)display;
  (void)event;
  return 0;  // windows come and go between a look and the next
}

struct Shown {
  Window id;
  int override_redirect, x, y, width, height;
};

static Window top_level(Display* display, Window window) {
  Window root = DefaultRootWindow(display);
  while (window != None && window != PointerRoot && window != root) {
    Window parent = None, found_root = None, *children = NULL;
    unsigned count = 0;
    if (!XQueryTree(display, window, &found_root, &parent, &children, &count)) return None;
    if (children) XFree(children);
    if (parent == root) return window;
    window = parent;
  }
  return None;
}

static int read_shown(Display* display, struct Shown* shown) {
  Window root = None, parent = None, *children = NULL;
  unsigned count = 0;
  int n = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 0;
  for (unsigned i = 0; i < count && n < MAX_WINDOWS; i++) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(display, children[i], &a) || a.map_state != IsViewable || a.class == InputOnly) continue;
    shown[n++] = (struct Shown){children[i], a.override_redirect,          a.x,
                                a.y,         a.width + 2 * a.border_width, a.height + 2 * a.border_width};
  }
  if (children) XFree(children);
  return n;
}

static const struct Shown* find(const struct Shown* list, int n, Window id) {
  for (int i = 0; i < n; i++)
    if (list[i].id == id) return &list[i];
  return NULL;
}

// Managed frames as of the last few looks: a compositing manager shows a frame that has just
// moved or gone a frame or two late.
#define LOOKS 4
static struct Shown looks[LOOKS][MAX_WINDOWS];
static int look_counts[LOOKS];

static int inside_managed(int x, int y) {
  for (int l = 0; l < LOOKS; l++) {
    for (int i = 0; i < look_counts[l]; i++) {
      const struct Shown* w = &looks[l][i];
      if (!w->override_redirect && x >= w->x && x < w->x + w->width && y >= w->y && y < w->y + w->height) return 1;
    }
  }
  return 0;
}

static void write_ppm(const char* path, XImage* image) {
  FILE* out = fopen(path, "wb");
  if (!out) return;
  fprintf(out, "P6\n%d %d\n255\n", image->width, image->height);
  for (int y = 0; y < image->height; y++) {
    for (int x = 0; x < image->width; x++) {
      const unsigned long p = XGetPixel(image, x, y);
      const unsigned char rgb[3] = {(unsigned char)((p >> 16) & 0xff), (unsigned char)((p >> 8) & 0xff),
                                    (unsigned char)(p & 0xff)};
      fwrite(rgb, 1, 3, out);
    }
  }
  fclose(out);
}

// The desktop's background: one pixel of `colour`, tiled, kept while this connection lives.
static void paint_desktop(Display* display, unsigned long colour) {
  const Window root = DefaultRootWindow(display);
  const Pixmap background = XCreatePixmap(display, root, 1, 1, (unsigned)DefaultDepth(display, DefaultScreen(display)));
  GC gc = XCreateGC(display, background, 0, NULL);
  XSetForeground(display, gc, colour);
  XFillRectangle(display, background, gc, 0, 0, 1, 1);
  XFreeGC(display, gc);
  XSetWindowBackgroundPixmap(display, root, background);
  XClearWindow(display, root);
  const char* names[] = {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"};
  for (int i = 0; i < 2; i++) {
    XChangeProperty(display, root, XInternAtom(display, names[i], False), XA_PIXMAP, 32, PropModeReplace,
                    (const unsigned char*)&background, 1);
  }
  XSync(display, False);
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s RRGGBB WORST.ppm\n", argv[0]);
    return 2;
  }
  const unsigned long colour = strtoul(argv[1], NULL, 16);
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "screen-watch: cannot open the display\n");
    return 1;
  }
  XSetErrorHandler(ignore_errors);
  paint_desktop(display, colour);
  clock_gettime(CLOCK_MONOTONIC, &started);
  const int width = DisplayWidth(display, DefaultScreen(display));
  const int height = DisplayHeight(display, DefaultScreen(display));
  static struct Shown before[MAX_WINDOWS], now[MAX_WINDOWS];
  int before_count = 0;
  Window focused = (Window)-1;
  long most_stray = 0;
  int ready = 0;
  unsigned long looks_taken = 0;
  struct pollfd in = {0, POLLIN, 0};
  for (;;) {
    if (poll(&in, 1, 4) > 0) {
      char buffer[64];
      if (read(0, buffer, sizeof buffer) <= 0) break;
    }
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    const Window holder = top_level(display, focus);
    if (holder != focused) {
      printf("focus %.1f %lu\n", ms(), holder);
      focused = holder;
    }
    // The screen first, then the windows: a frame mapped in between is listed, and one gone in
    // between is among the last looks'.
    XImage* image =
        XGetImage(display, DefaultRootWindow(display), 0, 0, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
    const int count = read_shown(display, now);
    for (int i = 0; i < count; i++) {
      if (!find(before, before_count, now[i].id))
        printf("shown %.1f %lu override=%d %d %d %d %d\n", ms(), now[i].id, now[i].override_redirect, now[i].x,
               now[i].y, now[i].width, now[i].height);
    }
    for (int i = 0; i < before_count; i++)
      if (!find(now, count, before[i].id)) printf("hidden %.1f %lu\n", ms(), before[i].id);
    memcpy(before, now, sizeof(struct Shown) * (size_t)count);
    before_count = count;
    const int look = (int)(looks_taken++ % LOOKS);
    memcpy(looks[look], now, sizeof(struct Shown) * (size_t)count);
    look_counts[look] = count;

    if (!image) continue;
    long stray = 0;
    const int direct = image->bits_per_pixel == 32;
    for (int y = 0; y < height; y++) {
      const unsigned int* row = (const unsigned int*)(image->data + (long)y * image->bytes_per_line);
      for (int x = 0; x < width; x++) {
        const unsigned long pixel = direct ? row[x] : XGetPixel(image, x, y);
        if ((pixel & 0xffffff) != colour && !inside_managed(x, y)) stray++;
      }
    }
    if (!ready) {
      ready = stray == 0;
      if (ready) printf("ready %.1f\n", ms());
    } else if (stray > most_stray) {
      most_stray = stray;
      printf("stray %.1f %ld\n", ms(), stray);
      write_ppm(argv[2], image);
    }
    XDestroyImage(image);
    fflush(stdout);
  }
  XCloseDisplay(display);
  return 0;
}
