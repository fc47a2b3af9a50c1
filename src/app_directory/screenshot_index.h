#pragma once
// The screenshot listing kept in memory: read from the folder once, then kept current by a
// file monitor on the folder, so listing again after a capture costs a copy, not a pass over
// thousands of files. Main thread only (the monitor reports through the main loop).
#include <dirent.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

typedef struct _GFileMonitor GFileMonitor;
typedef struct _GFile GFile;

namespace nw::app_directory {

class ScreenshotIndex {
 public:
  explicit ScreenshotIndex(std::filesystem::path folder);
  ~ScreenshotIndex();
  ScreenshotIndex(const ScreenshotIndex&) = delete;
  ScreenshotIndex& operator=(const ScreenshotIndex&) = delete;

  // As screenshot_files_json: full paths newest first, JSON null while the folder is
  // missing. The first call reads the folder and starts watching it.
  Result<nlohmann::json> files_json();

  // Reads the one entry `name` of the folder again (added, changed or gone). The monitor
  // calls this; so does the capture, so that the listing it announces already holds the file
  // however late the monitor's report comes.
  void refresh_entry(std::string_view name);

  // Forgets everything: the next listing reads the folder again.
  void reset();

  // How often the folder and single entries were read, for tests: a burst of changes costs one
  // read of the folder (or a few entries), not one per change.
  struct Reads {
    uint64_t folder = 0;
    uint64_t entries = 0;
  };
  Reads reads() const { return reads_; }

 private:
  // Newest first; among equal times, the folder's order first, then the order of arrival.
  struct Entry {
    std::string name;
    timespec modified;
    uint64_t arrival;
  };
  static bool before(const Entry& a, const Entry& b);

  Result<bool> load();
  void read_folder(DIR* dir);
  void watch();
  void note_change(std::string name);
  void schedule_flush();
  static int flush(void* self);
  void insert(std::string name, timespec modified);
  void erase(std::string_view name);
  std::string json_path(std::string_view name) const;
  static void on_changed(GFileMonitor* monitor, GFile* file, GFile* other, int event, void* self);

  std::filesystem::path folder_;
  std::string prefix_;  // the folder with a trailing slash
  bool loaded_ = false;
  uint64_t next_arrival_ = 0;
  // The entries in listing order and the reply, kept in step: a change moves one element of
  // each, so listing again after a capture is a copy, not a sort or a rebuild.
  std::vector<Entry> entries_;
  nlohmann::json reply_;
  GFileMonitor* monitor_ = nullptr;
  // Changes reported and not yet read: the names, or the whole folder once there were many.
  std::vector<std::string> pending_;
  bool reread_pending_ = false;
  uint64_t changes_since_flush_ = 0;
  unsigned flush_timer_ = 0;
  Reads reads_;
};

// The process's index of the screenshot folder (main thread only).
ScreenshotIndex& screenshot_index();

}  // namespace nw::app_directory
