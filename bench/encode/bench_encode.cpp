// Times the whole read-back (read, decode, Lanczos3, PNG, Base64) of each file given.
// Usage: bench_encode REPETITIONS BOX FILE...   Prints: FILE MEDIAN_MS WIDTHxHEIGHT
// (BOX: the side of the size box, as the "Image size" setting gives it)
#include <glib.h>
#include <vips/vips.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "utils/file/file.h"
#include "utils/file/vips_support.h"

namespace {

std::string decoded_size(const std::string& base64) {
  gsize length = 0;
  g_autofree guchar* png = g_base64_decode(base64.c_str(), &length);
  g_autoptr(VipsImage) image = vips_image_new_from_buffer(png, length, "", nullptr);
  return image ? std::to_string(image->Xsize) + "x" + std::to_string(image->Ysize) : "?";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s REPETITIONS BOX FILE...\n", argv[0]);
    return 2;
  }
  int repetitions = std::max(1, std::atoi(argv[1]));
  const auto box = static_cast<uint32_t>(std::max(1, std::atoi(argv[2])));
  for (int i = 3; i < argc; ++i) {
    std::vector<double> times;
    std::string last;
    for (int r = 0; r < repetitions; ++r) {
      auto start = std::chrono::steady_clock::now();
      auto encoded = nw::file::encode_image_to_base64(argv[i], box, box);
      times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      if (!encoded) {
        std::fprintf(stderr, "%s: %s\n", argv[i], encoded.error().message.c_str());
        return 1;
      }
      last = std::move(*encoded);
    }
    std::sort(times.begin(), times.end());
    std::printf("%s %.2f %s\n", argv[i], times[times.size() / 2], decoded_size(last).c_str());
  }
  return 0;
}
