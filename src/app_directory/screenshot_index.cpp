#include "app_directory/screenshot_index.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>

#include <algorithm>

#include "app_directory/app_directory.h"
#include "app_directory/image_entries.h"
#include "core/owned.h"
#include "core/utf8.h"

namespace nw::app_directory {

bool ScreenshotIndex::before(const Entry& a, const Entry& b) {
  if (newer(a.modified, b.modified)) return true;
  if (newer(b.modified, a.modified)) return false;
  return a.arrival < b.arrival;
}

ScreenshotIndex::ScreenshotIndex(std::filesystem::path folder)
    : folder_(std::move(folder)), reply_(nlohmann::json::array()) {
  prefix_ = folder_.native();
  if (prefix_.empty() || prefix_.back() != '/') prefix_.push_back('/');
}

ScreenshotIndex::~ScreenshotIndex() { reset(); }

void ScreenshotIndex::reset() {
  if (monitor_ != nullptr) {
    g_signal_handlers_disconnect_by_data(monitor_, this);
    g_file_monitor_cancel(monitor_);
    g_clear_object(&monitor_);
  }
  loaded_ = false;
  entries_.clear();
  reply_ = nlohmann::json::array();
}

// The entry's path as the pages get it: JSON text, so valid UTF-8. Most names are already.
std::string ScreenshotIndex::json_path(std::string_view name) const {
  std::string path = prefix_;
  path.append(name);
  if (is_valid_utf8(path)) return path;
  return to_valid_utf8(path);
}

// The monitor starts before the pass, so a file written during the pass is reported too
// (refresh_entry makes a report of something already read harmless).
Result<bool> ScreenshotIndex::load() {
  struct stat info {};
  if (stat(folder_.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  watch();
  UniqueHandle<DIR*, closedir> dir(opendir(folder_.c_str()));
  if (!dir) {
    reset();
    return fail(ErrorKind::Io, "Failed to read directory");
  }
  std::vector<ImageEntry> found = read_image_entries(dir.get());
  entries_.reserve(found.size());
  for (ImageEntry& entry : found) entries_.push_back({std::move(entry.name), entry.modified, next_arrival_++});
  std::sort(entries_.begin(), entries_.end(), before);
  auto& array = reply_.get_ref<nlohmann::json::array_t&>();
  array.reserve(entries_.size());
  for (const Entry& entry : entries_) array.emplace_back(json_path(entry.name));
  loaded_ = true;
  return true;
}

void ScreenshotIndex::watch() {
  g_autoptr(GFile) folder = g_file_new_for_path(folder_.c_str());
  // Without a monitor (no inotify left, say) the listing is read afresh each time instead.
  monitor_ = g_file_monitor_directory(folder, G_FILE_MONITOR_WATCH_MOVES, nullptr, nullptr);
  if (monitor_ != nullptr) g_signal_connect(monitor_, "changed", G_CALLBACK(on_changed), this);
}

void ScreenshotIndex::on_changed(GFileMonitor*, GFile* file, GFile* other, int event, void* data) {
  auto& index = *static_cast<ScreenshotIndex*>(data);
  g_autoptr(GFile) folder = g_file_new_for_path(index.folder_.c_str());
  // The folder itself went or changed identity: read it again when next asked.
  if (g_file_equal(file, folder) && (event == G_FILE_MONITOR_EVENT_DELETED || event == G_FILE_MONITOR_EVENT_MOVED_OUT ||
                                     event == G_FILE_MONITOR_EVENT_UNMOUNTED)) {
    index.reset();
    return;
  }
  for (GFile* changed : {file, other}) {
    if (changed == nullptr) continue;
    g_autoptr(GFile) parent = g_file_get_parent(changed);
    if (parent == nullptr || !g_file_equal(parent, folder)) continue;
    g_autofree char* name = g_file_get_basename(changed);
    if (name != nullptr) index.refresh_entry(name);
  }
}

void ScreenshotIndex::refresh_entry(std::string_view name) {
  if (!loaded_ || name.empty() || name.find('/') != std::string_view::npos) return;
  const std::string key(name);
  std::optional<timespec> modified;
  if (has_image_extension(key)) modified = image_entry_time(AT_FDCWD, (prefix_ + key).c_str());
  if (!modified) {
    erase(key);
    return;
  }
  auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) { return entry.name == key; });
  if (found != entries_.end() && found->modified.tv_sec == modified->tv_sec &&
      found->modified.tv_nsec == modified->tv_nsec) {
    return;
  }
  erase(key);
  insert(key, *modified);
}

void ScreenshotIndex::insert(std::string name, timespec modified) {
  Entry entry{std::move(name), modified, next_arrival_++};
  const auto at = std::upper_bound(entries_.begin(), entries_.end(), entry, before);
  const auto index = at - entries_.begin();
  auto& array = reply_.get_ref<nlohmann::json::array_t&>();
  array.insert(array.begin() + index, json_path(entry.name));
  entries_.insert(at, std::move(entry));
}

void ScreenshotIndex::erase(std::string_view name) {
  const auto found =
      std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) { return entry.name == name; });
  if (found == entries_.end()) return;
  auto& array = reply_.get_ref<nlohmann::json::array_t&>();
  array.erase(array.begin() + (found - entries_.begin()));
  entries_.erase(found);
}

Result<nlohmann::json> ScreenshotIndex::files_json() {
  if (!loaded_ || monitor_ == nullptr) {
    reset();
    auto loaded = load();
    if (!loaded) return loaded.error();
    if (!*loaded) return nlohmann::json(nullptr);
  }
  return reply_;
}

ScreenshotIndex& screenshot_index() {
  static ScreenshotIndex index(screenshot_directory().value_or(std::filesystem::path()));
  return index;
}

}  // namespace nw::app_directory
