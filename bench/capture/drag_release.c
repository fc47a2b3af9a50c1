// Drags a selection through XTest the way a hand would (press, a few movements, release) and
// prints the wall-clock time (CLOCK_REALTIME, milliseconds) taken right before the release was
// sent. The page stamps its events with Date.now(), which reads the same clock.
//
// Usage: drag_release FROM_X FROM_Y TO_X TO_Y
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double realtime_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return (double)ts.tv_sec * 1000.0 + (double)ts.tv_nsec / 1e6;
}

static void pause_ms(long ms) {
  struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&ts, NULL);
}

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: %s FROM_X FROM_Y TO_X TO_Y\n", argv[0]);
    return 2;
  }
  const int from_x = atoi(argv[1]), from_y = atoi(argv[2]), to_x = atoi(argv[3]), to_y = atoi(argv[4]);
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  int event_base, error_base, major, minor;
  if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
    fprintf(stderr, "the X server has no XTest\n");
    return 1;
  }
  XTestFakeMotionEvent(display, -1, from_x, from_y, CurrentTime);
  XSync(display, False);
  pause_ms(50);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XSync(display, False);
  pause_ms(50);
  // The page takes a corner from every movement after the first one.
  const int steps = 10;
  for (int i = 1; i <= steps; ++i) {
    XTestFakeMotionEvent(display, -1, from_x + (to_x - from_x) * i / steps, from_y + (to_y - from_y) * i / steps,
                         CurrentTime);
    XSync(display, False);
    pause_ms(40);
  }
  // A busy page gets its movements late, and may merge them: let it take them all before the release.
  pause_ms(150);
  const double released = realtime_ms();
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XSync(display, False);
  printf("%.3f\n", released);
  XCloseDisplay(display);
  return 0;
}
