// Listing of the image files of one folder, newest first. It runs on the main thread
// between UI events, so it makes one pass over the folder with one lstat per entry.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <memory>

#include "app_directory/app_directory.h"
#include "core/ascii.h"
#include "core/owned.h"
#include "core/utf8.h"

namespace nw::app_directory {
namespace {

struct ListedFile {
  std::string name;
  timespec modified;
};

// Extension after the last dot, lowered; a leading dot alone (".png") is no extension.
bool has_image_extension(std::string_view name) {
  static constexpr std::array<std::string_view, 5> kExtensions = {"jpg", "png", "gif", "bmp", "jpeg"};
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  std::string_view extension = name.substr(dot + 1);
  if (extension.size() > 4) return false;
  return std::find(kExtensions.begin(), kExtensions.end(), ascii_lower(extension)) != kExtensions.end();
}

bool newer_first(const ListedFile& a, const ListedFile& b) {
  if (a.modified.tv_sec != b.modified.tv_sec) return a.modified.tv_sec > b.modified.tv_sec;
  return a.modified.tv_nsec > b.modified.tv_nsec;
}

// Regular, non-link image files of the folder, in the order the system delivers them.
// An entry whose metadata cannot be read is skipped. A regular file seen through lstat
// is not a link, so its lstat already carries the modification time.
std::vector<ListedFile> read_image_entries(DIR* dir) {
  std::vector<ListedFile> files;
  int dir_fd = dirfd(dir);
  while (dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == ".." || !has_image_extension(name)) continue;
    if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN) continue;
    struct stat info {};
    if (fstatat(dir_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
    files.push_back({std::string(name), info.st_mtim});
  }
  return files;
}

}  // namespace

Result<std::optional<std::vector<std::string>>> list_images_in_folder_sorted(const std::filesystem::path& folder) {
  struct stat folder_info {};
  if (stat(folder.c_str(), &folder_info) != 0 || !S_ISDIR(folder_info.st_mode)) {
    return std::optional<std::vector<std::string>>{};
  }
  UniqueHandle<DIR*, closedir> dir(opendir(folder.c_str()));
  if (!dir) return fail("Failed to read directory");

  std::vector<ListedFile> files = read_image_entries(dir.get());
  std::stable_sort(files.begin(), files.end(), newer_first);

  std::string prefix = folder.native();
  if (prefix.empty() || prefix.back() != '/') prefix.push_back('/');
  std::vector<std::string> paths;
  paths.reserve(files.size());
  for (const ListedFile& file : files) paths.push_back(to_valid_utf8(prefix + file.name));  // paths travel as JSON text
  return std::optional<std::vector<std::string>>{std::move(paths)};
}

}  // namespace nw::app_directory
