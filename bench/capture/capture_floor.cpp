// The least a region capture can cost with the program's own parts: one XShm grab of the region
// and its PNG encode at the program's compression into a file, timed inside the process. One
// untimed round first loads the libraries, starts libvips and faults in the allocator's pages,
// as they are in a running program.
// Usage: capture_floor WIDTHxHEIGHT+LEFT+TOP FILE.png [ROUNDS]
// Prints one line per timed round: the milliseconds of that round.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/x11/x11_grab.h"
#include "screenshot/capture_screen.h"

namespace {

bool parse_geometry(const char* text, nw::platform::PixelRect& area) {
  unsigned width = 0, height = 0;
  int left = 0, top = 0;
  char tail = 0;
  if (std::sscanf(text, "%ux%u+%d+%d%c", &width, &height, &left, &top, &tail) != 4) return false;
  area = {left, top, width, height};
  return true;
}

nw::Result<void> capture(const nw::platform::PixelRect& area, const char* file) {
  auto image = nw::platform::grab_root_area(area);
  if (!image) return image.error();
  return nw::screenshot::write_png(*image, file);
}

}  // namespace

int main(int argc, char** argv) {
  nw::platform::PixelRect area;
  if ((argc != 3 && argc != 4) || !parse_geometry(argv[1], area)) {
    std::fprintf(stderr, "usage: %s WIDTHxHEIGHT+LEFT+TOP FILE.png [ROUNDS]\n", argv[0]);
    return 2;
  }
  const int rounds = argc == 4 ? std::atoi(argv[3]) : 1;
  for (int round = -1; round < rounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    if (auto done = capture(area, argv[2]); !done) {
      std::fprintf(stderr, "%s\n", done.error().message.c_str());
      return 1;
    }
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    if (round >= 0) std::printf("%.3f\n", took.count());
  }
  return 0;
}
