// Times the screenshot listing (screenshot_files_json) over a folder of many files.
// Usage: bench_listing FOLDER FILES REPETITIONS   Prints the median and min in ms.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app_directory/app_directory.h"
#include "core/app_config.h"

namespace {

// The floor any listing pays here: one pass over the folder and one lstat per entry.
double bare_pass_ms(const std::filesystem::path& folder) {
  auto start = std::chrono::steady_clock::now();
  DIR* dir = opendir(folder.c_str());
  struct stat info {};
  while (dirent* entry = readdir(dir)) fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW);
  closedir(dir);
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s FOLDER FILES REPETITIONS\n", argv[0]);
    return 2;
  }
  const std::filesystem::path root = argv[1];
  const int files = std::atoi(argv[2]);
  const int repetitions = std::max(1, std::atoi(argv[3]));
  setenv("XDG_DATA_HOME", root.c_str(), 1);
  const auto folder = root / std::string(nw::config::IDENTIFIER) / "screenshots";
  std::filesystem::create_directories(folder);

  // Mostly screenshots with distinct times, some other files the listing must skip.
  for (int i = 0; i < files; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, i % 10 == 9 ? "note-%05d.txt" : "2024-01-01_%05d.png", i);
    int fd = open((folder / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const timespec times[2] = {{1'700'000'000 + (i * 7919) % files, i * 1000L},
                               {1'700'000'000 + (i * 7919) % files, i * 1000L}};
    futimens(fd, times);
    close(fd);
  }

  std::vector<double> times;
  std::vector<double> floor_times;
  size_t listed = 0;
  for (int r = 0; r < repetitions; ++r) {
    auto start = std::chrono::steady_clock::now();
    auto json = nw::app_directory::screenshot_files_json();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    if (!json) {
      std::fprintf(stderr, "%s\n", json.error().message.c_str());
      return 1;
    }
    listed = json->size();
    floor_times.push_back(bare_pass_ms(folder));
  }
  std::printf("files=%d listed=%zu median_ms=%.2f min_ms=%.2f readdir_plus_lstat_median_ms=%.2f\n", files, listed,
              median(times), *std::min_element(times.begin(), times.end()), median(floor_times));
  return 0;
}
