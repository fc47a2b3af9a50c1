#include "platform/testing/x11_test_server.h"

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/owned.h"

namespace nw::platform::testing {

namespace {

pid_t g_server = 0;

void stop_server() {
  if (g_server > 0) {
    kill(g_server, SIGTERM);
    waitpid(g_server, nullptr, 0);
    g_server = 0;
  }
}

}  // namespace

std::string start_xvfb(const std::string& screen) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {};
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child < 0) return {};
  if (child == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlive a crashed test
    if (getppid() != parent) _exit(1);
    close(pipe_fds[0]);
    const std::string fd = std::to_string(pipe_fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-noreset", "-nolisten", "tcp",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  g_server = child;
  std::atexit(stop_server);
  close(pipe_fds[1]);
  // Xvfb writes its display number once it accepts connections.
  std::string number;
  char c = 0;
  while (read(pipe_fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(pipe_fds[0]);
  if (number.empty()) return {};
  std::string name = ":" + number;
  setenv("DISPLAY", name.c_str(), 1);
  const UniqueHandle<Display*, XCloseDisplay> probe(XOpenDisplay(name.c_str()));
  if (!probe) return {};
  return name;
}

}  // namespace nw::platform::testing

namespace nw::platform::testing {

namespace {

struct Box {
  int x, y, width, height;
  uint32_t color;
};

constexpr uint32_t kBackground = 0x404040;
constexpr Box kBoxes[] = {
    {0, 0, 50, 50, 0x0000ff},         // blue at the top-left corner
    {100, 100, 200, 100, 0xff0000},   // red
    {1180, 700, 100, 100, 0x00ff00},  // green at the bottom-right corner of a 1280 x 800 screen
};
// A strip of one-pixel columns whose channels all differ, to catch swapped channels and strides.
constexpr int kStripX = 400, kStripY = 300, kStripWidth = 256, kStripHeight = 10;

uint32_t strip_color(int column) {
  return uint32_t(column) << 16 | uint32_t(255 - column) << 8 | uint32_t((column * 7) & 255);
}

}  // namespace

uint32_t pattern_color(int x, int y) {
  if (x >= kStripX && x < kStripX + kStripWidth && y >= kStripY && y < kStripY + kStripHeight) {
    return strip_color(x - kStripX);
  }
  for (const Box& box : kBoxes) {
    if (x >= box.x && x < box.x + box.width && y >= box.y && y < box.y + box.height) return box.color;
  }
  return kBackground;
}

bool paint_root_pattern() {
  static Display* painter = XOpenDisplay(nullptr);
  if (!painter) return false;
  const Window root = DefaultRootWindow(painter);
  XWindowAttributes attributes{};
  XGetWindowAttributes(painter, root, &attributes);
  const Pixmap pixmap =
      XCreatePixmap(painter, root, unsigned(attributes.width), unsigned(attributes.height), unsigned(attributes.depth));
  GC gc = XCreateGC(painter, pixmap, 0, nullptr);
  const auto fill = [&](int x, int y, int width, int height, uint32_t color) {
    XSetForeground(painter, gc, color);
    XFillRectangle(painter, pixmap, gc, x, y, unsigned(width), unsigned(height));
  };
  fill(0, 0, attributes.width, attributes.height, kBackground);
  for (const Box& box : kBoxes) fill(box.x, box.y, box.width, box.height, box.color);
  for (int column = 0; column < kStripWidth; ++column) {
    fill(kStripX + column, kStripY, 1, kStripHeight, strip_color(column));
  }
  XSetWindowBackgroundPixmap(painter, root, pixmap);
  XClearWindow(painter, root);
  XFreeGC(painter, gc);
  XFreePixmap(painter, pixmap);
  XSync(painter, False);
  return true;
}

}  // namespace nw::platform::testing
