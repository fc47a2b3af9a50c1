// Presses Return through XTest and watches a rectangle of the screen: each time its pixels change,
// a line says when and whether it shows characters in the editor (at least MIN_INK pixels far from
// BACKGROUND while at least half of it shows BACKGROUND). The benchmark takes the first change to
// characters after the service wrote the answer's first characters (the page shows other text
// there before). Characters there already before the press are an error: the benchmark gives each
// generation a screenshot without a result. Every moment is read on CLOCK_MONOTONIC, the clock the
// benchmark's other stamps are converted to. The screen is a 24-bit TrueColor one (Xvfb's).
//
// Usage: enter_and_watch X Y WIDTH HEIGHT BACKGROUND(0xRRGGBB) [MIN_INK]
// Prints: pressed_ns=<the Return's press sent>, then per change at_ns=<when> characters=<0|1>;
// watches for 20 s or until ended.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static long long now_ns(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

static int far_from(unsigned long pixel, const XImage* image, unsigned long background) {
  const long r = (long)((pixel & image->red_mask) >> 16), g = (long)((pixel & image->green_mask) >> 8),
             b = (long)(pixel & image->blue_mask);
  const long br = (long)(background >> 16) & 0xff, bg = (long)(background >> 8) & 0xff, bb = (long)background & 0xff;
  return labs(r - br) + labs(g - bg) + labs(b - bb) > 60;
}

enum shown { OTHER, EMPTY, CHARACTERS };

static unsigned long long last_hash;

// What the rectangle shows: the empty editor, characters in it, or something else; `last_hash`
// becomes a hash of its pixels.
static enum shown look(Display* display, int x, int y, int width, int height, unsigned long background, long min_ink) {
  XImage* image =
      XGetImage(display, DefaultRootWindow(display), x, y, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
  if (!image) return OTHER;
  long ink = 0, plain = 0;
  unsigned long long hash = 14695981039346656037ULL;
  for (int row = 0; row < height; row++) {
    for (int column = 0; column < width; column++) {
      const unsigned long pixel = XGetPixel(image, column, row);
      hash = (hash ^ pixel) * 1099511628211ULL;
      if (far_from(pixel, image, background))
        ink++;
      else
        plain++;
    }
  }
  XDestroyImage(image);
  last_hash = hash;
  if (plain * 2 < (long)width * height) return OTHER;
  return ink >= min_ink ? CHARACTERS : EMPTY;
}

int main(int argc, char** argv) {
  if (argc < 6) {
    fprintf(stderr, "usage: %s X Y WIDTH HEIGHT BACKGROUND [MIN_INK]\n", argv[0]);
    return 2;
  }
  const int x = atoi(argv[1]), y = atoi(argv[2]), width = atoi(argv[3]), height = atoi(argv[4]);
  const unsigned long background = strtoul(argv[5], NULL, 16);
  const long min_ink = argc > 6 ? atol(argv[6]) : 20;
  Display* display = XOpenDisplay(NULL);
  int event_base, error_base, major, minor;
  if (!display || !XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
    fprintf(stderr, "enter_and_watch: no X display with the XTEST extension\n");
    return 2;
  }
  const KeyCode enter = XKeysymToKeycode(display, XK_Return);
  XSync(display, False);
  if (look(display, x, y, width, height, background, min_ink) == CHARACTERS) {
    fprintf(stderr, "enter_and_watch: characters were there before Return\n");
    return 1;
  }
  const long long pressed = now_ns();
  XTestFakeKeyEvent(display, enter, True, CurrentTime);
  XTestFakeKeyEvent(display, enter, False, CurrentTime);
  XFlush(display);
  printf("pressed_ns=%lld\n", pressed);
  fflush(stdout);
  const long long end = pressed + 20000000000LL;
  unsigned long long shown_hash = 0;
  while (now_ns() < end) {
    const int characters = look(display, x, y, width, height, background, min_ink) == CHARACTERS;
    if (last_hash != shown_hash) {
      printf("at_ns=%lld characters=%d\n", now_ns(), characters);
      fflush(stdout);
      shown_hash = last_hash;
    }
    struct timespec pause = {0, 1000000};
    nanosleep(&pause, NULL);
  }
  return 0;
}
