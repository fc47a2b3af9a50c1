// Waits until the screen's pixel at X,Y has the colour R,G,B (each within 8) and prints when, on
// the wall clock, so that a benchmark can set it against a time taken in another process:
//   seen_at_ms=<CLOCK_REALTIME in ms, 3 decimals>
// Usage: pixel_wait X Y R G B TIMEOUT_MS. Reads the root window (no compositor: what the X server
// holds is what is shown) about every 0.5 ms; exits 1 at the timeout, 2 without a display.
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static double realtime_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return (double)ts.tv_sec * 1000.0 + (double)ts.tv_nsec / 1e6;
}

static int near(long a, long b) { return labs(a - b) <= 8; }

int main(int argc, char** argv) {
  if (argc != 7) {
    fprintf(stderr, "usage: pixel_wait X Y R G B TIMEOUT_MS\n");
    return 2;
  }
  const int x = atoi(argv[1]), y = atoi(argv[2]);
  const long r = atol(argv[3]), g = atol(argv[4]), b = atol(argv[5]);
  const double deadline = realtime_ms() + atof(argv[6]);
  Display* display = XOpenDisplay(NULL);
  if (!display) return 2;
  Window root = DefaultRootWindow(display);
  while (realtime_ms() < deadline) {
    XImage* image = XGetImage(display, root, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image) {
      const unsigned long pixel = XGetPixel(image, 0, 0);
      const long pr = (long)((pixel & image->red_mask) >> 16), pg = (long)((pixel & image->green_mask) >> 8),
                 pb = (long)(pixel & image->blue_mask);
      XDestroyImage(image);
      if (near(pr, r) && near(pg, g) && near(pb, b)) {
        printf("seen_at_ms=%.3f\n", realtime_ms());
        return 0;
      }
    }
    usleep(500);
  }
  return 1;
}
