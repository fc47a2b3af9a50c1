// Times the screenshot listing over a folder of many files: the first listing of the kept
// listing (ScreenshotIndex: one pass plus starting the folder monitor) against the floor (a
// bare readdir + lstat pass), and the listing after one new file (the capture tells the index
// of its file, then the page lists again).
// Usage: bench_listing FOLDER FILES REPETITIONS   Prints medians in ms and first/floor.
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
#include "app_directory/screenshot_index.h"
#include "core/app_config.h"
#include "core/owned.h"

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

  using Clock = std::chrono::steady_clock;
  auto ms_since = [](Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  };
  std::vector<double> first_times;
  std::vector<double> floor_times;
  std::vector<double> after_new_times;
  size_t listed = 0;
  for (int r = 0; r < repetitions; ++r) {
    // Floor and listing alternate, each on a warm directory cache, so neither gains from order.
    floor_times.push_back(bare_pass_ms(folder));
    nw::app_directory::ScreenshotIndex index(folder);
    auto start = Clock::now();
    auto json = index.files_json();
    first_times.push_back(ms_since(start));
    if (!json) {
      std::fprintf(stderr, "%s\n", json.error().message.c_str());
      return 1;
    }
    listed = json->size();

    char name[64];
    std::snprintf(name, sizeof name, "2030-01-01_%05d.png", r);
    nw::UniqueFd fd(open((folder / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
    fd.reset();
    start = Clock::now();
    index.refresh_entry(name);
    auto again = index.files_json();
    after_new_times.push_back(ms_since(start));
    if (!again || again->size() != listed + 1) {
      std::fprintf(stderr, "the new file is not listed\n");
      return 1;
    }
    std::filesystem::remove(folder / name);
  }
  const double first = median(first_times);
  const double floor = median(floor_times);
  std::printf(
      "files=%d listed=%zu first_listing_median_ms=%.2f readdir_plus_lstat_median_ms=%.2f "
      "after_one_new_file_median_ms=%.3f first_over_floor=%.3f\n",
      files, listed, first, floor, median(after_new_times), first / floor);
  return 0;
}
