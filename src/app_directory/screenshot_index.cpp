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

// Reports are read in batches: a name reported is read once the reports have paused this long,
// and past this many names waiting, the folder is read again whole once they stop, so a flood of
// renames costs the main thread a counter per report.
constexpr guint kFlushAfterMs = 100;
constexpr size_t kMaxPendingNames = 64;

void ScreenshotIndex::reset() {
  if (flush_timer_ != 0) g_source_remove(flush_timer_);
  flush_timer_ = 0;
  pending_.clear();
  reread_pending_ = false;
  changes_since_flush_ = 0;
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
  read_folder(dir.get());
  loaded_ = true;
  return true;
}

void ScreenshotIndex::read_folder(DIR* dir) {
  ++reads_.folder;
  entries_.clear();
  reply_ = nlohmann::json::array();
  std::vector<ImageEntry> found = read_image_entries(dir);
  entries_.reserve(found.size());
  for (ImageEntry& entry : found) entries_.push_back({std::move(entry.name), entry.modified, next_arrival_++});
  std::sort(entries_.begin(), entries_.end(), before);
  auto& array = reply_.get_ref<nlohmann::json::array_t&>();
  array.reserve(entries_.size());
  for (const Entry& entry : entries_) array.emplace_back(json_path(entry.name));
}

void ScreenshotIndex::watch() {
  g_autoptr(GFile) folder = g_file_new_for_path(folder_.c_str());
  // Without a monitor (no inotify left, say) the listing is read afresh each time instead.
  monitor_ = g_file_monitor_directory(folder, G_FILE_MONITOR_WATCH_MOVES, nullptr, nullptr);
  if (monitor_ != nullptr) g_signal_connect(monitor_, "changed", G_CALLBACK(on_changed), this);
}

void ScreenshotIndex::on_changed(GFileMonitor*, GFile* file, GFile* other, int event, void* data) {
  auto& index = *static_cast<ScreenshotIndex*>(data);
  ++index.changes_since_flush_;
  index.schedule_flush();
  // The whole folder is read again when the reports stop: this one needs no look.
  if (index.reread_pending_) return;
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
    if (name != nullptr) index.note_change(name);
  }
}

void ScreenshotIndex::note_change(std::string name) {
  if (std::find(pending_.begin(), pending_.end(), name) != pending_.end()) return;
  if (pending_.size() >= kMaxPendingNames) {
    pending_.clear();
    reread_pending_ = true;
    return;
  }
  pending_.push_back(std::move(name));
}

void ScreenshotIndex::schedule_flush() {
  if (flush_timer_ == 0) flush_timer_ = g_timeout_add(kFlushAfterMs, flush, this);
}

// Runs every kFlushAfterMs while reports come; reads what they named once a period passed
// without any.
int ScreenshotIndex::flush(void* data) {
  auto& index = *static_cast<ScreenshotIndex*>(data);
  if (index.changes_since_flush_ > 0) {
    index.changes_since_flush_ = 0;
    return G_SOURCE_CONTINUE;
  }
  index.flush_timer_ = 0;
  if (index.reread_pending_) {
    index.reread_pending_ = false;
    UniqueHandle<DIR*, closedir> dir(opendir(index.folder_.c_str()));
    if (dir) {
      index.read_folder(dir.get());
    } else {
      index.reset();  // read again when next asked
    }
    return G_SOURCE_REMOVE;
  }
  std::vector<std::string> names = std::move(index.pending_);
  index.pending_.clear();
  for (const std::string& name : names) index.refresh_entry(name);
  return G_SOURCE_REMOVE;
}

void ScreenshotIndex::refresh_entry(std::string_view name) {
  if (!loaded_ || name.empty() || name.find('/') != std::string_view::npos) return;
  ++reads_.entries;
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
