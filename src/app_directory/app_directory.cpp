#include "app_directory/app_directory.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "core/app_config.h"

namespace nw::app_directory {
namespace {

// A set, absolute, non-empty environment value; anything else counts as unset.
std::optional<std::filesystem::path> absolute_env_path(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0' || value[0] != '/') return std::nullopt;
  return std::filesystem::path(value);
}

std::optional<std::filesystem::path> home_folder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return std::filesystem::path(home);
  long size_hint = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size_hint > 0 ? static_cast<size_t>(size_hint) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr || *found->pw_dir == '\0') {
    return std::nullopt;
  }
  return std::filesystem::path(found->pw_dir);
}

std::optional<std::filesystem::path> xdg_data_folder() {
  if (auto data_home = absolute_env_path("XDG_DATA_HOME")) return data_home;
  if (auto home = home_folder()) return *home / ".local" / "share";
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> get_app_directory(std::optional<std::string_view> subfolder) {
  auto data = xdg_data_folder();
  if (!data) return std::nullopt;
  std::filesystem::path folder = *data / config::IDENTIFIER;
  if (subfolder) folder /= *subfolder;
  return folder;
}

std::optional<std::filesystem::path> screenshot_directory() { return get_app_directory(SCREENSHOTS_FOLDER); }

Result<std::optional<std::vector<std::string>>> list_images_in_directory_sorted(
    std::optional<std::string_view> subfolder) {
  auto folder = get_app_directory(subfolder);
  if (!folder) return std::optional<std::vector<std::string>>{};
  return list_images_in_folder_sorted(*folder);
}

Result<nlohmann::json> screenshot_files_json() {
  auto listing = list_images_in_directory_sorted(SCREENSHOTS_FOLDER);
  if (!listing) return listing.error();
  if (!listing->has_value()) return nlohmann::json(nullptr);
  nlohmann::json paths = nlohmann::json::array();
  auto& array = paths.get_ref<nlohmann::json::array_t&>();
  array.reserve((*listing)->size());
  for (std::string& path : **listing) array.emplace_back(std::move(path));
  return paths;
}

}  // namespace nw::app_directory
