#include "app_directory/screenshot_files.h"

#include <fcntl.h>
#include <glib.h>
#include <stdio.h>  // renameat2

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "app_directory/app_directory.h"
#include "app_directory/results.h"
#include "utils/file/thumbnail.h"

namespace nw::app_directory {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPng = ".png";
constexpr size_t kMaxNameBytes = 255;
constexpr const char* kAsideFolder = "deleted";
// The result, its versions, the score's reading of the screenshot and the screenshots of a result
// made from several.
const char* const kResultSuffixes[] = {".html", ".versions.json", ".reading.json", ".pictures.json"};

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

Error io_failure(const std::string& what, int error_number) {
  return fail(ErrorKind::Io, what + ": " + std::strerror(error_number));
}

// Moves `from` to `to` unless something is at `to` already.
Result<void> move_without_replacing(const fs::path& from, const fs::path& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  const int error = errno;
  if (error == EEXIST)
    return fail(ErrorKind::Io, "a screenshot named \"" + to.filename().string() + "\" is there already");
  return io_failure("\"" + from.filename().string() + "\" could not be moved", error);
}

// The screenshot and those of its result files that exist, each with where it goes.
struct Move {
  fs::path from;
  fs::path to;
};

Result<std::vector<Move>> kept_files(const fs::path& screenshot, const fs::path& new_screenshot,
                                     const fs::path& results_to, const std::string& new_name) {
  std::vector<Move> moves{{screenshot, new_screenshot}};
  for (const char* suffix : kResultSuffixes) {
    auto kept = result_file_path(screenshot.string(), suffix);
    if (!kept) return kept.error();
    std::error_code missing;
    if (fs::exists(fs::symlink_status(*kept, missing))) moves.push_back({*kept, results_to / (new_name + suffix)});
  }
  return moves;
}

// Moves in order; on a failure the moves made are undone, so nothing is half moved.
Result<void> move_all(const std::vector<Move>& moves) {
  for (size_t i = 0; i < moves.size(); ++i) {
    if (auto moved = move_without_replacing(moves[i].from, moves[i].to); !moved) {
      while (i-- > 0) (void)move_without_replacing(moves[i].to, moves[i].from);
      return moved.error();
    }
  }
  return {};
}

Result<fs::path> screenshot_in_folder(const fs::path& screenshot) {
  const auto folder = screenshot_directory();
  if (!folder) return fail(ErrorKind::Io, "no screenshot folder");
  if (screenshot.parent_path() != *folder || !screenshot.has_filename()) {
    return fail(ErrorKind::InvalidRequest, "not a screenshot of the screenshot folder");
  }
  if (auto name = result_file_name(screenshot.string()); !name) return name.error();
  return *folder;
}

Result<fs::path> aside_root() {
  auto root = get_app_directory(kAsideFolder);
  if (!root) return fail(ErrorKind::Io, "no folder to put deleted screenshots in");
  return *root;
}

// A token is digits and one '-' only: what the page sends back can name no other folder.
Result<fs::path> aside_folder(std::string_view token) {
  if (token.empty() || token.size() > 40 || token.find_first_not_of("0123456789-") != std::string_view::npos) {
    return fail(ErrorKind::InvalidRequest, "not a deletion to undo");
  }
  auto root = aside_root();
  if (!root) return root.error();
  return *root / std::string(token);
}

// The asset scheme names a screenshot by its path with links resolved; so do its cached pictures.
fs::path resolved(const fs::path& path) {
  std::error_code error;
  fs::path real = fs::weakly_canonical(path, error);
  return error ? path : real;
}

// The cached thumbnails follow the screenshot; `from` is resolved before the move, `to` after.
void move_thumbnails(const fs::path& from_resolved, const fs::path& to) {
  if (auto cache = file::thumbnail_cache_directory()) file::move_cached_pictures(from_resolved, resolved(to), *cache);
}

fs::path results_folder_of(const fs::path& screenshot) {
  auto kept = result_file_path(screenshot.string(), ".html");
  return kept ? kept->parent_path() : fs::path();
}

// Removes the cached thumbnails of the screenshots put aside in `aside`.
void forget_thumbnails_in(const fs::path& aside) {
  const auto cache = file::thumbnail_cache_directory();
  if (!cache) return;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(aside, error)) {
    if (entry.path().extension() == kPng) file::remove_cached_pictures(resolved(entry.path()), *cache);
  }
}

}  // namespace

Result<std::string> screenshot_name_from(std::string_view wanted) {
  std::string name(trimmed(wanted));
  if (name.empty()) return fail(ErrorKind::InvalidRequest, "a name is needed");
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f) return fail(ErrorKind::InvalidRequest, "a name cannot hold control characters");
  }
  if (!g_utf8_validate(name.data(), gssize(name.size()), nullptr))
    return fail(ErrorKind::InvalidRequest, "the name is not valid text");
  if (name.find('/') != std::string::npos)
    return fail(ErrorKind::InvalidRequest, "a name cannot hold a folder (\"/\")");
  if (name.front() == '.') return fail(ErrorKind::InvalidRequest, "a name cannot start with a dot");
  if (!name.ends_with(kPng)) name += kPng;
  if (name.size() > kMaxNameBytes) return fail(ErrorKind::InvalidRequest, "the name is longer than 255 bytes");
  return name;
}

Result<fs::path> rename_screenshot(const fs::path& screenshot, std::string_view wanted) {
  auto folder = screenshot_in_folder(screenshot);
  if (!folder) return folder.error();
  auto name = screenshot_name_from(wanted);
  if (!name) return name.error();
  const fs::path renamed = *folder / *name;
  if (renamed == screenshot) return renamed;
  auto moves = kept_files(screenshot, renamed, results_folder_of(screenshot), *name);
  if (!moves) return moves.error();
  const fs::path before = resolved(screenshot);
  if (auto moved = move_all(*moves); !moved) return moved.error();
  move_thumbnails(before, renamed);
  return renamed;
}

Result<std::string> put_screenshot_aside(const fs::path& screenshot) {
  if (auto folder = screenshot_in_folder(screenshot); !folder) return folder.error();
  static std::atomic<unsigned> count{0};
  const auto now =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
  const std::string token = std::to_string(now.count()) + "-" + std::to_string(++count);
  auto aside = aside_folder(token);
  if (!aside) return aside.error();
  std::error_code made;
  fs::create_directories(*aside, made);
  if (made) return fail(ErrorKind::Io, "the screenshot could not be put aside: " + made.message());
  const std::string name = screenshot.filename().string();
  auto moves = kept_files(screenshot, *aside / name, *aside, name);
  if (!moves) return moves.error();
  const fs::path before = resolved(screenshot);
  if (auto moved = move_all(*moves); !moved) {
    fs::remove_all(*aside, made);
    return moved.error();
  }
  move_thumbnails(before, *aside / name);
  return token;
}

Result<fs::path> bring_screenshot_back(std::string_view token) {
  auto aside = aside_folder(token);
  if (!aside) return aside.error();
  const auto folder = screenshot_directory();
  if (!folder) return fail(ErrorKind::Io, "no screenshot folder");
  std::error_code error;
  fs::path screenshot;
  for (const auto& entry : fs::directory_iterator(*aside, error)) {
    if (entry.path().extension() == kPng) screenshot = *folder / entry.path().filename();
  }
  if (error || screenshot.empty()) return fail(ErrorKind::NotFound, "the deletion can no longer be undone");
  const std::string name = screenshot.filename().string();
  std::vector<Move> moves{{*aside / name, screenshot}};
  const fs::path results = results_folder_of(screenshot);
  for (const char* suffix : kResultSuffixes) {
    const fs::path kept = *aside / (name + suffix);
    if (fs::exists(fs::symlink_status(kept, error))) moves.push_back({kept, results / (name + suffix)});
  }
  if (!results.empty()) fs::create_directories(results, error);
  const fs::path before = resolved(*aside / name);
  if (auto moved = move_all(moves); !moved) return moved.error();
  move_thumbnails(before, screenshot);
  fs::remove_all(*aside, error);
  return screenshot;
}

Result<void> remove_put_aside(std::string_view token) {
  auto aside = aside_folder(token);
  if (!aside) return aside.error();
  forget_thumbnails_in(*aside);
  std::error_code error;
  fs::remove_all(*aside, error);
  if (error) return fail(ErrorKind::Io, "the deleted screenshot could not be removed: " + error.message());
  return {};
}

void remove_everything_put_aside() {
  auto root = aside_root();
  if (!root) return;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(*root, ignored)) forget_thumbnails_in(entry.path());
  fs::remove_all(*root, ignored);
}

}  // namespace nw::app_directory
