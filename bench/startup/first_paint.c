// Start-up probe: spawns a program, watches one pixel of the X root window until it turns a
// given colour, then waits a settle time and sums the proportional set size (PSS) of the
// program and all its descendants (WebKit's web and network processes are children of the
// UI process).
//
// Usage: first_paint X Y RRGGBB TIMEOUT_MS SETTLE_MS -- program [args...]
// Prints: spawn_ns=<CLOCK_MONOTONIC at spawn> paint_ms=<spawn to colour> pss_kb=<sum>
// and one "proc <pid> <name> <pss_kb>" line per process. Exits 1 on timeout.
//
// Why a pixel: the program under test cannot be changed or instrumented, and the two programs
// compared must be measured the same way, from outside. Xvfb without a compositing manager
// draws windows straight into the root window's framebuffer, so the colour of a root pixel is
// exactly what a user would see. The pixel sits where the page's own background shows once the
// page has run its script and applied its stylesheet: the first frame of the rendered page.
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static long long now_ns(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

static void sleep_ms(long ms) {
  struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&ts, NULL);
}

static int ignore_x_errors(Display* display, XErrorEvent* event) {
  (void)display;
  (void)event;
  return 0;
}

// The root pixel at (x, y) as 0xRRGGBB, or -1 when it cannot be read.
static long root_pixel(Display* display, int x, int y) {
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return -1;
  unsigned long pixel = XGetPixel(image, 0, 0);
  Visual* visual = DefaultVisual(display, DefaultScreen(display));
  long rgb = (long)(((pixel & visual->red_mask) >> __builtin_ctzl(visual->red_mask)) << 16 |
                    ((pixel & visual->green_mask) >> __builtin_ctzl(visual->green_mask)) << 8 |
                    ((pixel & visual->blue_mask) >> __builtin_ctzl(visual->blue_mask)));
  XDestroyImage(image);
  return rgb;
}

#define MAX_PROCS 4096

struct proc {
  int pid;
  int ppid;
  char name[64];
};

// Every process in /proc with its parent and command name.
static int list_processes(struct proc* procs) {
  int count = 0;
  DIR* dir = opendir("/proc");
  if (!dir) return 0;
  struct dirent* entry;
  while ((entry = readdir(dir)) && count < MAX_PROCS) {
    int pid = atoi(entry->d_name);
    if (pid <= 0) continue;
    char path[64], line[512];
    snprintf(path, sizeof path, "/proc/%d/stat", pid);
    FILE* file = fopen(path, "r");
    if (!file) continue;
    if (fgets(line, sizeof line, file)) {
      // "pid (comm) state ppid ...": the name may hold spaces, so cut at the last ')'.
      char* open = strchr(line, '(');
      char* close = strrchr(line, ')');
      if (open && close && close > open) {
        struct proc* p = &procs[count++];
        p->pid = pid;
        size_t length = (size_t)(close - open - 1);
        if (length >= sizeof p->name) length = sizeof p->name - 1;
        memcpy(p->name, open + 1, length);
        p->name[length] = '\0';
        char state;
        if (sscanf(close + 1, " %c %d", &state, &p->ppid) != 2) p->ppid = 0;
      }
    }
    fclose(file);
  }
  closedir(dir);
  return count;
}

static long pss_kb(int pid) {
  char path[64], line[256];
  snprintf(path, sizeof path, "/proc/%d/smaps_rollup", pid);
  FILE* file = fopen(path, "r");
  if (!file) return 0;
  long kb = 0;
  while (fgets(line, sizeof line, file)) {
    if (sscanf(line, "Pss: %ld kB", &kb) == 1) break;
  }
  fclose(file);
  return kb;
}

static int is_descendant(const struct proc* procs, int count, int pid, int root) {
  for (int depth = 0; depth < 64 && pid > 1; depth++) {
    if (pid == root) return 1;
    int parent = 0;
    for (int i = 0; i < count; i++) {
      if (procs[i].pid == pid) parent = procs[i].ppid;
    }
    pid = parent;
  }
  return pid == root;
}

static struct proc procs[MAX_PROCS];
static int tree[MAX_PROCS];

// The program and its descendants; their PIDs go to `tree`.
static int process_tree(int root) {
  int count = list_processes(procs), found = 0;
  for (int i = 0; i < count; i++) {
    if (is_descendant(procs, count, procs[i].pid, root)) tree[found++] = i;
  }
  return found;
}

static void stop_tree(int child) {
  int found = process_tree(child);
  kill(-child, SIGTERM);
  for (int i = 0; i < found; i++) kill(procs[tree[i]].pid, SIGTERM);
  for (int waited = 0; waited < 60; waited++) {
    if (waitpid(child, NULL, WNOHANG) == child) break;
    sleep_ms(50);
  }
  kill(-child, SIGKILL);
  for (int i = 0; i < found; i++) kill(procs[tree[i]].pid, SIGKILL);
  waitpid(child, NULL, WNOHANG);
}

int main(int argc, char** argv) {
  if (argc < 8 || strcmp(argv[6], "--") != 0) {
    fprintf(stderr, "usage: %s X Y RRGGBB TIMEOUT_MS SETTLE_MS -- program [args...]\n", argv[0]);
    return 2;
  }
  const int x = atoi(argv[1]), y = atoi(argv[2]);
  const long colour = strtol(argv[3], NULL, 16);
  const long timeout_ms = atol(argv[4]), settle_ms = atol(argv[5]);
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "first_paint: cannot open display\n");
    return 2;
  }
  XSetErrorHandler(ignore_x_errors);
  if (root_pixel(display, x, y) == colour) {
    fprintf(stderr, "first_paint: the pixel already has the colour before the start\n");
    return 2;
  }

  const long long spawn = now_ns();
  pid_t child = fork();
  if (child == 0) {
    setpgid(0, 0);  // one group to end together afterwards
    execvp(argv[7], &argv[7]);
    _exit(127);
  }
  setpgid(child, child);

  long long painted = 0;
  while (!painted && now_ns() - spawn < timeout_ms * 1000000LL) {
    if (root_pixel(display, x, y) == colour)
      painted = now_ns();
    else if (waitpid(child, NULL, WNOHANG) == child)
      break;
    else
      sleep_ms(1);
  }
  if (!painted) {
    fprintf(stderr, "first_paint: the colour %06lx did not appear at %d,%d\n", colour, x, y);
    stop_tree(child);
    return 1;
  }

  sleep_ms(settle_ms);
  const int found = process_tree(child);
  long total = 0;
  printf("spawn_ns=%lld paint_ms=%.1f", spawn, (double)(painted - spawn) / 1e6);
  for (int i = 0; i < found; i++) total += pss_kb(procs[tree[i]].pid);
  printf(" pss_kb=%ld\n", total);
  for (int i = 0; i < found; i++) {
    const struct proc* p = &procs[tree[i]];
    printf("proc %d %s %ld\n", p->pid, p->name, pss_kb(p->pid));
  }
  fflush(stdout);
  stop_tree(child);
  XCloseDisplay(display);
  return 0;
}
