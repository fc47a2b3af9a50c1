#include "utils/file/thumbnail.h"

#include <fcntl.h>
#include <glib.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "core/app_config.h"
#include "core/owned.h"
#include "utils/file/atomic_write.h"
#include "utils/file/file.h"
#include "utils/file/vips_support.h"

G_DEFINE_AUTOPTR_CLEANUP_FUNC(VipsSource, g_object_unref)

namespace nw::file {
namespace {

namespace fs = std::filesystem;

// Small pictures: a light zlib level keeps the making quick at little cost in size.
constexpr int kThumbnailCompression = 3;
// Far above any picture within MAX_PAGE_PICTURE_SIDE; a larger cache file is damaged.
constexpr size_t kMaxCachedBytes = 64u << 20;

// The part of a cached file's name that names its screenshot, so that everything kept for one
// screenshot can be found again (moved with a rename, removed with a deletion).
std::string path_prefix(const fs::path& path) {
  g_autofree char* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, path.c_str(), -1);
  return std::string(digest, 32) + '-';
}

std::string cache_name(const fs::path& path, int width, int height, const struct stat& info) {
  const std::string key = std::to_string(width) + 'x' + std::to_string(height) + '\n' + std::to_string(info.st_size) +
                          '\n' + std::to_string(info.st_mtim.tv_sec) + '.' + std::to_string(info.st_mtim.tv_nsec);
  g_autofree char* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, key.c_str(), -1);
  return path_prefix(path) + digest + ".png";
}

// The cached files of the screenshot `path`.
std::vector<fs::path> cached_files_of(const fs::path& path, const fs::path& cache_dir) {
  std::vector<fs::path> files;
  if (cache_dir.empty()) return files;
  const std::string prefix = path_prefix(path);
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(cache_dir, error)) {
    if (entry.path().filename().native().starts_with(prefix)) files.push_back(entry.path());
  }
  return files;
}

// A cached thumbnail is served only when it decodes to the last pixel within the box.
bool decodes_whole(const std::string& png, int width, int height) {
  g_autoptr(VipsImage) image =
      vips_image_new_from_buffer(png.data(), png.size(), "", "fail_on", VIPS_FAIL_ON_WARNING, nullptr);
  double average = 0;
  const bool whole = image != nullptr && vips_image_get_width(image) <= width &&
                     vips_image_get_height(image) <= height && vips_avg(image, &average, nullptr) == 0;
  if (!whole) vips_error_clear();
  return whole;
}

std::optional<std::string> read_cached(const fs::path& file, int width, int height) {
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat info {};
  if (!fd || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  if (static_cast<size_t>(info.st_size) > kMaxCachedBytes) return std::nullopt;
  std::string bytes(static_cast<size_t>(info.st_size), '\0');
  if (::pread(fd.get(), bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) return std::nullopt;
  if (!decodes_whole(bytes, width, height)) return std::nullopt;
  return bytes;
}

// The picture's size from its header alone.
Result<std::pair<int, int>> picture_size(int fd) {
  g_autoptr(VipsSource) source = vips_source_new_from_descriptor(fd);
  if (source == nullptr) return vips_failure("cannot read the screenshot");
  g_autoptr(VipsImage) header = vips_image_new_from_source(source, "", nullptr);
  if (header == nullptr) return vips_failure("cannot read the screenshot");
  return std::pair{vips_image_get_width(header), vips_image_get_height(header)};
}

Result<std::string> make_thumbnail(int fd, int width, int height) {
  auto size = picture_size(fd);
  if (!size) return size.error();
  if (auto bounded = check_picture_pixels(uint64_t(size->first), uint64_t(size->second)); !bounded) {
    return fail("cannot make the thumbnail: " + bounded.error().message);
  }
  // The source reads its own duplicate of the descriptor, from the start of the file.
  g_autoptr(VipsSource) source = vips_source_new_from_descriptor(fd);
  if (source == nullptr) return vips_failure("cannot read the screenshot");
  g_autoptr(VipsImage) thumbnail = nullptr;
  if (vips_thumbnail_source(source, &thumbnail, width, "height", height, "size", VIPS_SIZE_DOWN, nullptr) != 0) {
    return vips_failure("cannot make the thumbnail");
  }
  g_autoptr(VipsTarget) target = vips_target_new_to_memory();
  if (auto encoded = encode_png(thumbnail, target, kThumbnailCompression, "cannot make the thumbnail"); !encoded) {
    return encoded.error();
  }
  return target_bytes(target);
}

}  // namespace

std::optional<fs::path> thumbnail_cache_directory() {
  fs::path cache;
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && xdg[0] == '/') {
    cache = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
    cache = fs::path(home) / ".cache";
  } else if (const char* glib_cache = g_get_user_cache_dir(); glib_cache != nullptr && glib_cache[0] == '/') {
    cache = glib_cache;
  } else {
    return std::nullopt;
  }
  return cache / std::string(config::IDENTIFIER) / "thumbnails";
}

void move_cached_pictures(const fs::path& from, const fs::path& to, const fs::path& cache_dir) {
  const std::string old_prefix = path_prefix(from);
  const std::string new_prefix = path_prefix(to);
  for (const fs::path& file : cached_files_of(from, cache_dir)) {
    std::error_code error;
    fs::rename(file, cache_dir / (new_prefix + file.filename().native().substr(old_prefix.size())), error);
  }
}

void remove_cached_pictures(const fs::path& path, const fs::path& cache_dir) {
  for (const fs::path& file : cached_files_of(path, cache_dir)) {
    std::error_code error;
    fs::remove(file, error);
  }
}

namespace {
Result<std::string> fitted_png(int fd, const fs::path& path, int width, int height, const fs::path& cache_dir);
}  // namespace

Result<std::string> thumbnail_png(int fd, const fs::path& path, int width, int height, const fs::path& cache_dir) {
  if (width < MIN_THUMBNAIL_SIDE || height < MIN_THUMBNAIL_SIDE || width > MAX_THUMBNAIL_SIDE ||
      height > MAX_THUMBNAIL_SIDE) {
    return fail("the thumbnail size is out of bounds");
  }
  return fitted_png(fd, path, width, height, cache_dir);
}

Result<std::optional<std::string>> picture_for_page(int fd, const fs::path& path, const fs::path& cache_dir) {
  if (!start_vips()) return vips_failure("cannot start the image library");
  auto size = picture_size(fd);
  // What the image library cannot read is the page's to judge, as any file it is given.
  if (!size) {
    vips_error_clear();
    return std::optional<std::string>();
  }
  if (size->first <= MAX_PAGE_PICTURE_SIDE && size->second <= MAX_PAGE_PICTURE_SIDE) {
    return std::optional<std::string>();
  }
  auto fitted = fitted_png(fd, path, MAX_PAGE_PICTURE_SIDE, MAX_PAGE_PICTURE_SIDE, cache_dir);
  if (!fitted) return fitted.error();
  return std::optional<std::string>(std::move(*fitted));
}

namespace {

Result<std::string> fitted_png(int fd, const fs::path& path, int width, int height, const fs::path& cache_dir) {
  // Reading the cache is libvips' first use too: left to start itself there, it raced the
  // program's own start on another worker and crashed.
  if (!start_vips()) return vips_failure("cannot start the image library");
  struct stat info {};
  if (::fstat(fd, &info) != 0) return fail("cannot read the screenshot");
  const fs::path cached = cache_dir / cache_name(path, width, height, info);
  if (auto bytes = read_cached(cached, width, height)) return std::move(*bytes);

  auto made = make_thumbnail(fd, width, height);
  // A list that scrolls far makes thumbnails by the screenful, each from a full-size decode
  // on some worker thread; the freed strips would otherwise stay with that thread's heap.
  malloc_trim(0);
  if (!made) return made.error();
  // A cache that cannot be written costs only the next request the same work again.
  if (!cache_dir.empty()) (void)write_file_atomically(cached, *made);
  return made;
}

}  // namespace
}  // namespace nw::file
