// Listing of the image files of one folder, newest first. It runs on the main thread
// between UI events, so it makes one pass over the folder with one lstat per entry.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <memory>

#include "app_directory/app_directory.h"
#include "app_directory/image_entries.h"
#include "core/ascii.h"
#include "core/owned.h"
#include "core/utf8.h"

namespace nw::app_directory {
namespace {

bool newer_first(const ImageEntry& a, const ImageEntry& b) { return newer(a.modified, b.modified); }

}  // namespace

// Extension after the last dot, lowered; a leading dot alone (".png") is no extension.
bool has_image_extension(std::string_view name) {
  static constexpr std::array<std::string_view, 5> kExtensions = {"jpg", "png", "gif", "bmp", "jpeg"};
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  std::string_view extension = name.substr(dot + 1);
  if (extension.size() > 4) return false;
  return std::find(kExtensions.begin(), kExtensions.end(), ascii_lower(extension)) != kExtensions.end();
}

// A regular file seen through lstat is not a link, so its lstat already carries the time.
std::optional<timespec> image_entry_time(int dir_fd, const char* name) {
  struct stat info {};
  if (fstatat(dir_fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return info.st_mtim;
}

std::vector<ImageEntry> read_image_entries(DIR* dir) {
  std::vector<ImageEntry> files;
  int dir_fd = dirfd(dir);
  while (dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == ".." || !has_image_extension(name)) continue;
    if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN) continue;
    if (auto modified = image_entry_time(dir_fd, entry->d_name)) files.push_back({std::string(name), *modified});
  }
  return files;
}

Result<std::optional<std::vector<std::string>>> list_images_in_folder_sorted(const std::filesystem::path& folder) {
  struct stat folder_info {};
  if (stat(folder.c_str(), &folder_info) != 0 || !S_ISDIR(folder_info.st_mode)) {
    return std::optional<std::vector<std::string>>{};
  }
  UniqueHandle<DIR*, closedir> dir(opendir(folder.c_str()));
  if (!dir) return fail(ErrorKind::Io, "Failed to read directory");

  std::vector<ImageEntry> files = read_image_entries(dir.get());
  std::stable_sort(files.begin(), files.end(), newer_first);

  std::string prefix = folder.native();
  if (prefix.empty() || prefix.back() != '/') prefix.push_back('/');
  std::vector<std::string> paths;
  paths.reserve(files.size());
  for (const ImageEntry& file : files) paths.push_back(to_valid_utf8(prefix + file.name));  // paths travel as JSON text
  return std::optional<std::vector<std::string>>{std::move(paths)};
}

}  // namespace nw::app_directory
