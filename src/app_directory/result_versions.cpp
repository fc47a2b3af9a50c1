#include "app_directory/result_versions.h"

#include <glib.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

#include "app_directory/results.h"
#include "utils/file/atomic_write.h"
#include "utils/file/read_file.h"

namespace nw::app_directory {
namespace {

// A label within MAX_VERSION_LABEL_BYTES, cut before a UTF-8 continuation byte, on one line.
std::string bounded_label(std::string_view label) {
  size_t length = std::min(label.size(), MAX_VERSION_LABEL_BYTES);
  while (length > 0 && length < label.size() && (static_cast<unsigned char>(label[length]) & 0xC0) == 0x80) --length;
  std::string kept(label.substr(0, length));
  for (char& c : kept) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  }
  return kept;
}

namespace fs = std::filesystem;
using nlohmann::json;

constexpr int kFormat = 1;

// The file pool has several workers: one read-modify-write of a screenshot's versions at a
// time. Each screenshot has its own lock, so a slow read of one file never holds up another
// screenshot's answer being kept.
class ScreenshotLock {
 public:
  explicit ScreenshotLock(const fs::path& versions) {
    {
      std::lock_guard guard(table_mutex);
      // Entries no one holds any more are dropped as others are taken.
      std::erase_if(table, [](const auto& entry) { return entry.second.use_count() == 1; });
      auto& entry = table[versions.string()];
      if (!entry) entry = std::make_shared<std::mutex>();
      held_ = entry;
    }
    held_->lock();
  }
  ~ScreenshotLock() { held_->unlock(); }
  ScreenshotLock(const ScreenshotLock&) = delete;
  ScreenshotLock& operator=(const ScreenshotLock&) = delete;

 private:
  static inline std::mutex table_mutex;
  static inline std::map<std::string, std::shared_ptr<std::mutex>> table;
  std::shared_ptr<std::mutex> held_;
};

struct Version {
  int64_t id = 0;
  std::string markup;
  std::optional<double> score;
  std::string saved_at;
  bool edited = false;
  // The output stack's id; versions kept before stacks were are the default stack's.
  std::string stack{markup::default_stack().id};
  std::string label;        // what the version is called (an edit's instruction); empty: none
  std::string description;  // the model's short description of the page; empty: none
};

// Oldest first; `current` names one of them.
struct Versions {
  std::vector<Version> list;
  int64_t current = 0;
};

struct Paths {
  fs::path result;
  fs::path versions;
};

Result<Paths> paths_of(std::string_view screenshot_path) {
  auto result = result_file_path(screenshot_path, RESULT_SUFFIX);
  if (!result) return result.error();
  auto versions = result_file_path(screenshot_path, VERSIONS_SUFFIX);
  if (!versions) return versions.error();
  return Paths{*result, *versions};
}

bool is_present(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

std::string now_text() {
  g_autoptr(GDateTime) now = g_date_time_new_now_utc();
  g_autofree char* text = g_date_time_format(now, "%Y-%m-%dT%H:%M:%SZ");
  return text != nullptr ? text : "";
}

Result<Version> version_from(const json& item) {
  if (!item.is_object()) return fail("a version is not an object");
  const auto id = item.find("id");
  const auto markup = item.find("markup");
  const auto score = item.find("score");
  const auto saved_at = item.find("savedAt");
  const auto stack = item.find("stack");
  if (id == item.end() || !id->is_number_integer()) return fail("a version has no id");
  if (markup == item.end() || !markup->is_string()) return fail("a version has no markup");
  Version version{id->get<int64_t>(), markup->get<std::string>(), std::nullopt, "", false, {}, {}};
  if (const auto label = item.find("label"); label != item.end() && label->is_string()) {
    version.label = bounded_label(label->get<std::string>());
  }
  if (const auto text = item.find("description"); text != item.end() && text->is_string()) {
    version.description = bounded_label(text->get<std::string>());
  }
  if (score != item.end() && score->is_number()) version.score = score->get<double>();
  if (saved_at != item.end() && saved_at->is_string()) version.saved_at = saved_at->get<std::string>();
  const auto edited = item.find("edited");
  version.edited = edited != item.end() && edited->is_boolean() && edited->get<bool>();
  version.stack = markup::default_stack().id;
  if (stack != item.end() && stack->is_string() && markup::stack_by_id(stack->get<std::string>())) {
    version.stack = stack->get<std::string>();
  }
  return version;
}

Result<Versions> parse_versions(const std::string& text) {
  const json document = json::parse(text, nullptr, false);
  if (document.is_discarded() || !document.is_object()) return fail("it is not a JSON object");
  const auto list = document.find("versions");
  const auto current = document.find("current");
  if (list == document.end() || !list->is_array() || list->empty()) return fail("it lists no versions");
  if (current == document.end() || !current->is_number_integer()) return fail("it names no current version");
  Versions versions;
  versions.current = current->get<int64_t>();
  for (const json& item : *list) {
    auto version = version_from(item);
    if (!version) return version.error();
    versions.list.push_back(std::move(*version));
  }
  const bool known = std::any_of(versions.list.begin(), versions.list.end(),
                                 [&](const Version& v) { return v.id == versions.current; });
  if (!known) return fail("its current version is not among its versions");
  return versions;
}

// The versions on disk; a result saved before versions were kept is its one version; no result,
// no versions.
Result<Versions> read_versions(const Paths& paths) {
  if (is_present(paths.versions)) {
    auto text = file::read_whole_file(paths.versions.string(), MAX_VERSIONS_BYTES);
    if (!text) return with_context("The result's versions could not be read: ", text.error());
    auto versions = parse_versions(*text);
    if (!versions) return with_context("The result's versions file is damaged: ", versions.error());
    return versions;
  }
  if (!is_present(paths.result)) return Versions{};
  auto markup = file::read_whole_file(paths.result.string(), MAX_RESULT_BYTES);
  if (!markup) return with_context("The saved result could not be read: ", markup.error());
  return Versions{
      {Version{1, std::move(*markup), std::nullopt, "", false, std::string(markup::default_stack().id), ""}}, 1};
}

Version* find_version(Versions& versions, int64_t id) {
  auto found = std::find_if(versions.list.begin(), versions.list.end(), [id](const Version& v) { return v.id == id; });
  return found == versions.list.end() ? nullptr : &*found;
}

std::string version_text(const Version& v) {
  json item{{"id", v.id},
            {"markup", v.markup},
            {"score", v.score ? json(*v.score) : json(nullptr)},
            {"savedAt", v.saved_at},
            {"stack", v.stack}};
  if (v.edited) item["edited"] = true;
  if (!v.label.empty()) item["label"] = v.label;
  if (!v.description.empty()) item["description"] = v.description;
  return item.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The text of the versions within the bound a read accepts: the oldest versions other than the
// current one are let go until it fits (a file past the bound could not be read back at all).
// Each version is printed once; the document around them is assembled by hand.
std::string bounded_versions_text(Versions& versions) {
  std::vector<std::string> items;
  size_t total = 0;
  for (const Version& v : versions.list) total += items.emplace_back(version_text(v)).size() + 1;
  const std::string head = R"({"format":)" + std::to_string(kFormat) + R"(,"current":)" +
                           std::to_string(versions.current) + R"(,"versions":[)";
  for (size_t i = 0; head.size() + total + 2 > versions_write_bound() && versions.list.size() > 1;) {
    if (versions.list[i].id == versions.current) ++i;
    total -= items[i].size() + 1;
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
    versions.list.erase(versions.list.begin() + static_cast<std::ptrdiff_t>(i));
  }
  std::string text = head;
  for (size_t i = 0; i < items.size(); ++i) text += (i == 0 ? "" : ",") + items[i];
  return text + "]}";
}

// The versions file, then the result file with the current markup.
Result<void> write_versions(const Paths& paths, Versions& versions) {
  const std::string text = bounded_versions_text(versions);
  if (auto written = file::write_file_atomically(paths.versions, text); !written)
    return with_context("The result's versions could not be saved: ", written.error());
  const Version* current = find_version(versions, versions.current);
  if (current == nullptr) return {};
  if (auto written = file::write_file_atomically(paths.result, current->markup); !written)
    return with_context("The result could not be saved: ", written.error());
  return {};
}

json listing(const Versions& versions) {
  json out = json::array();
  for (auto v = versions.list.rbegin(); v != versions.list.rend(); ++v) {
    out.push_back({{"id", v->id},
                   {"score", v->score ? json(*v->score) : json(nullptr)},
                   {"savedAt", v->saved_at},
                   {"stack", v->stack},
                   {"current", v->id == versions.current},
                   {"edited", v->edited}});
    if (!v->label.empty()) out.back()["label"] = v->label;
    if (!v->description.empty()) out.back()["description"] = v->description;
  }
  return out;
}

// A damaged versions file is kept aside under another name; the result file stands alone again.
Result<Versions> read_or_set_aside(const Paths& paths) {
  auto versions = read_versions(paths);
  if (versions || !is_present(paths.versions)) return versions;
  std::error_code error;
  fs::rename(paths.versions, fs::path(paths.versions.string() + ".damaged"), error);
  if (error) return fail("The result's versions file is damaged and could not be set aside: " + error.message());
  return read_versions(paths);
}

}  // namespace

size_t& versions_write_bound() {
  static size_t bound = MAX_VERSIONS_BYTES;
  return bound;
}

Result<json> add_result_version(std::string_view screenshot_path, std::string_view markup, std::optional<double> score,
                                VersionOrigin origin, std::string_view stack, std::string_view label,
                                VersionPlace place, std::string_view description) {
  if (markup.size() > MAX_RESULT_BYTES) {
    return fail("The result could not be saved: it is larger than " + std::to_string(MAX_RESULT_BYTES >> 20) + " MiB");
  }
  auto paths = paths_of(screenshot_path);
  if (!paths) return paths.error();
  ScreenshotLock lock(paths->versions);
  auto versions = read_or_set_aside(*paths);
  if (!versions) return versions.error();
  const int64_t id = versions->list.empty() ? 1 : versions->list.back().id + 1;
  versions->list.push_back(Version{id, std::string(markup), score, now_text(), origin == VersionOrigin::Edit,
                                   std::string(stack), bounded_label(label), bounded_label(description)});
  if (place == VersionPlace::Current || find_version(*versions, versions->current) == nullptr) versions->current = id;
  if (auto written = write_versions(*paths, *versions); !written) return written.error();
  return listing(*versions);
}

Result<json> list_result_versions(std::string_view screenshot_path) {
  auto paths = paths_of(screenshot_path);
  if (!paths) return paths.error();
  ScreenshotLock lock(paths->versions);
  auto versions = read_versions(*paths);
  if (!versions) return versions.error();
  return listing(*versions);
}

Result<json> restore_result_version(std::string_view screenshot_path, int64_t id) {
  auto paths = paths_of(screenshot_path);
  if (!paths) return paths.error();
  ScreenshotLock lock(paths->versions);
  auto versions = read_versions(*paths);
  if (!versions) return versions.error();
  const Version* chosen = find_version(*versions, id);
  if (chosen == nullptr) return fail("There is no version " + std::to_string(id) + " of this result");
  versions->current = id;
  if (auto written = write_versions(*paths, *versions); !written) return written.error();
  return json{{"markup", chosen->markup}, {"versions", listing(*versions)}};
}

Result<void> update_current_version(std::string_view screenshot_path, std::string_view markup) {
  auto paths = paths_of(screenshot_path);
  if (!paths) return paths.error();
  ScreenshotLock lock(paths->versions);
  if (!is_present(paths->versions)) return {};
  auto versions = read_versions(*paths);
  if (!versions) return {};  // the edit is saved in the result file; a damaged list stays as it is
  Version* current = find_version(*versions, versions->current);
  if (current == nullptr || current->markup == markup) return {};
  current->markup = std::string(markup);
  current->score.reset();
  return write_versions(*paths, *versions);
}

Result<void> record_current_score(std::string_view screenshot_path, std::string_view markup, double score) {
  auto paths = paths_of(screenshot_path);
  if (!paths) return paths.error();
  ScreenshotLock lock(paths->versions);
  auto versions = read_versions(*paths);
  if (!versions) return versions.error();
  Version* current = find_version(*versions, versions->current);
  if (current == nullptr || current->markup != markup || current->score == score) return {};
  current->score = score;
  return write_versions(*paths, *versions);
}

}  // namespace nw::app_directory
