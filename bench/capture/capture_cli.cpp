// Captures one region of the main display to a PNG file, the way the screenshot command does.
// Usage: capture_cli WIDTHxHEIGHT+LEFT+TOP FILE.png   (points, as maim -g takes them)
#include <gtk/gtk.h>

#include <cstdio>
#include <string>

#include "platform/main_thread.h"
#include "screenshot/capture_screen.h"

namespace {

bool parse_geometry(const char* text, nw::screenshot::SelectionCoords& coords) {
  int width = 0, height = 0, left = 0, top = 0;
  char tail = 0;
  if (std::sscanf(text, "%dx%d+%d+%d%c", &width, &height, &left, &top, &tail) != 4) return false;
  if (width < 0 || height < 0) return false;
  coords = {{left, top}, {left + width, top + height}};
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  nw::screenshot::SelectionCoords coords;
  if (argc != 3 || !parse_geometry(argv[1], coords)) {
    std::fprintf(stderr, "usage: %s WIDTHxHEIGHT+LEFT+TOP FILE.png\n", argv[0]);
    return 2;
  }
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  nw::platform::bind_main_thread();
  const auto written = nw::screenshot::capture_screen(coords, argv[2]);
  if (!written) {
    std::fprintf(stderr, "%s\n", written.error().message.c_str());
    return 1;
  }
  return 0;
}
