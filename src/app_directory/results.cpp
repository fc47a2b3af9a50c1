#include "app_directory/results.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "app_directory/app_directory.h"
#include "app_directory/result_versions.h"
#include "utils/file/atomic_write.h"
#include "utils/file/read_file.h"

namespace nw::app_directory {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kResultsFolder = "results";

Result<fs::path> results_folder() {
  auto folder = get_app_directory(kResultsFolder);
  if (!folder) return fail("no home folder is known to keep results in");
  return *folder;
}

}  // namespace

Result<fs::path> result_file_path(std::string_view screenshot_path, std::string_view suffix) {
  auto name = result_file_name(screenshot_path);
  if (!name) return name.error();
  auto folder = results_folder();
  if (!folder) return folder.error();
  return *folder / (name->substr(0, name->size() - RESULT_SUFFIX.size()) + std::string(suffix));
}

Result<std::string> result_file_name(std::string_view screenshot_path) {
  std::string_view name = screenshot_path.substr(screenshot_path.find_last_of('/') + 1);
  if (name.empty() || name.front() == '.' || name.find('\0') != std::string_view::npos) {
    return fail("not a screenshot file name: \"" + std::string(name.substr(0, name.find('\0'))) + "\"");
  }
  return std::string(name) + std::string(RESULT_SUFFIX);
}

Result<nlohmann::json> load_result(std::string_view screenshot_path) {
  auto path = result_file_path(screenshot_path, RESULT_SUFFIX);
  if (!path) return path.error();
  std::error_code error;
  if (!fs::exists(fs::symlink_status(*path, error))) return nlohmann::json(nullptr);
  auto text = file::read_whole_file(path->string(), MAX_RESULT_BYTES);
  if (!text) return with_context("The saved result could not be read: ", text.error());
  return nlohmann::json(std::move(*text));
}

Result<nlohmann::json> store_result(std::string_view screenshot_path, std::string_view markup) {
  if (markup.size() > MAX_RESULT_BYTES) {
    return fail("The result could not be saved: it is larger than " + std::to_string(MAX_RESULT_BYTES >> 20) + " MiB");
  }
  auto path = result_file_path(screenshot_path, RESULT_SUFFIX);
  if (!path) return path.error();
  if (auto written = file::write_file_atomically(*path, markup); !written) {
    return with_context("The result could not be saved: ", written.error());
  }
  if (auto updated = update_current_version(screenshot_path, markup); !updated) return updated.error();
  return nlohmann::json(nullptr);
}

Result<nlohmann::json> result_files_json() {
  auto folder = results_folder();
  if (!folder) return nlohmann::json::array();
  std::error_code error;
  std::vector<std::string> names;
  for (fs::directory_iterator entry(*folder, error), end; !error && entry != end; entry.increment(error)) {
    std::string name = entry->path().filename().string();
    if (name.starts_with('.') || !name.ends_with(RESULT_SUFFIX) || name.size() == RESULT_SUFFIX.size()) continue;
    if (!entry->is_regular_file(error)) continue;
    names.push_back(name.substr(0, name.size() - RESULT_SUFFIX.size()));
  }
  std::sort(names.begin(), names.end());
  return nlohmann::json(names);
}

}  // namespace nw::app_directory
