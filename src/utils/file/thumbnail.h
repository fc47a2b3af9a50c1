#pragma once
// Small pictures of the screenshots for the list, made once and kept in the user's cache.
#include <filesystem>
#include <optional>
#include <string>

#include "core/result.h"

namespace nw::file {

// The bounds a thumbnail may be asked for, in device pixels.
inline constexpr int MIN_THUMBNAIL_SIDE = 16;
inline constexpr int MAX_THUMBNAIL_SIDE = 1024;

// The largest picture the page is given as it is; a larger screenshot reaches the page fitted
// into this many pixels a side, so the page's process never decodes more.
inline constexpr int MAX_PAGE_PICTURE_SIDE = 4096;

// $XDG_CACHE_HOME (else ~/.cache) / the application identifier / "thumbnails"; nothing when no
// home folder is known. Touches no disk.
std::optional<std::filesystem::path> thumbnail_cache_directory();

// The PNG of the picture open as `fd` (the regular file `path`, already checked by the
// caller) shrunk to fit `width` x `height` (never enlarged). It is kept in `cache_dir` under a
// name made of the path, the box, and the file's size and modification time, so a changed
// screenshot gets a new one; a cached file that does not decode whole is made again, never
// served. Blocking: a worker's job.
Result<std::string> thumbnail_png(int fd, const std::filesystem::path& path, int width, int height,
                                  const std::filesystem::path& cache_dir);

// What is cached for the screenshot `from` is named as of `to` (a rename; a deletion put aside or
// undone): a rename keeps the file's size and times, so each cached picture stays true. Failures
// cost only a picture made again.
void move_cached_pictures(const std::filesystem::path& from, const std::filesystem::path& to,
                          const std::filesystem::path& cache_dir);

// Removes what is cached for the screenshot `path` (deleted for good).
void remove_cached_pictures(const std::filesystem::path& path, const std::filesystem::path& cache_dir);

// The picture the page is given for the screenshot open as `fd`: nothing when the file itself
// fits MAX_PAGE_PICTURE_SIDE (serve it as it is), else a PNG fitted into it (cached like a
// thumbnail; nothing too when the image library cannot read its header). Fails for a picture
// past MAX_PICTURE_PIXELS. Blocking.
Result<std::optional<std::string>> picture_for_page(int fd, const std::filesystem::path& path,
                                                    const std::filesystem::path& cache_dir);

}  // namespace nw::file
