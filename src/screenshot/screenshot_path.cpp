#include "screenshot/screenshot_path.h"

#include <sys/stat.h>

#include <array>
#include <system_error>

#include "app_directory/app_directory.h"

namespace nw::screenshot {
namespace {

// Any failure to read the folder's metadata counts as missing; creating an existing
// folder again is harmless, so a race with another capture is fine.
Result<void> ensure_folder(const std::filesystem::path& folder) {
  struct stat info {};
  if (stat(folder.c_str(), &info) == 0) return {};
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return fail("Failed to create screenshot dir: " + error.message());
  return {};
}

}  // namespace

std::string screenshot_file_name(std::time_t moment) {
  // tzset makes a changed zone or daylight-saving rule count from the next name on.
  tzset();
  std::tm local{};
  if (localtime_r(&moment, &local) == nullptr) return "screenshot.png";
  std::array<char, 64> text{};
  size_t length = std::strftime(text.data(), text.size(), "%Y-%m-%d_%H-%M-%S.png", &local);
  return std::string(text.data(), length);
}

Result<std::filesystem::path> get_screenshot_path() {
  auto folder = app_directory::screenshot_directory();
  if (!folder) return fail("No home folder to keep screenshots in");
  if (auto made = ensure_folder(*folder); !made) return made.error();
  // Captures run one at a time on their worker, each renamed into place before the next asks.
  return first_free_path(*folder, screenshot_file_name(std::time(nullptr)));
}

std::filesystem::path first_free_path(const std::filesystem::path& folder, const std::string& name) {
  const auto taken = [](const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found;
  };
  std::filesystem::path path = folder / name;
  const std::string stem = path.stem().string();
  const std::string extension = path.extension().string();
  for (int count = 2; taken(path); ++count) {
    std::string numbered = stem;
    numbered.append("_").append(std::to_string(count)).append(extension);
    path = folder / numbered;
  }
  return path;
}

}  // namespace nw::screenshot
