#include "app_directory/page_pictures.h"

#include <filesystem>

#include "app_directory/results.h"
#include "utils/file/atomic_write.h"
#include "utils/file/read_file.h"

namespace nw::app_directory {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A list of names is small; anything larger is not one of ours.
constexpr size_t kMaxBytes = 1 << 20;
constexpr size_t kMaxPictures = 16;

}  // namespace

Result<void> keep_page_pictures(const std::vector<std::string>& screenshots, bool parts) {
  if (screenshots.size() < 2) return fail(ErrorKind::InvalidRequest, "one page needs two screenshots or more");
  auto kept = result_file_path(screenshots.front(), PAGE_PICTURES_SUFFIX);
  if (!kept) return kept.error();
  json names = json::array();
  for (const std::string& path : screenshots) {
    auto name = result_file_name(path);
    if (!name) return name.error();
    names.push_back(fs::path(path).filename().string());
  }
  const json record = {{"arrangement", parts ? "parts" : "widths"}, {"screenshots", names}};
  fs::create_directories(kept->parent_path());
  return file::write_file_atomically(*kept, record.dump(2) + "\n", 0644);
}

void forget_page_pictures(const std::string& screenshot) {
  auto kept = result_file_path(screenshot, PAGE_PICTURES_SUFFIX);
  std::error_code ignored;
  if (kept) fs::remove(*kept, ignored);
}

Result<json> page_pictures(const std::string& screenshot) {
  auto kept = result_file_path(screenshot, PAGE_PICTURES_SUFFIX);
  if (!kept) return kept.error();
  std::error_code missing;
  if (!fs::exists(*kept, missing)) return json(nullptr);
  auto text = file::read_whole_file(kept->string(), kMaxBytes);
  if (!text) return json(nullptr);  // unreadable: the result is shown as of one screenshot
  const json record = json::parse(*text, nullptr, false);
  if (!record.is_object() || !record.contains("screenshots") || !record["screenshots"].is_array()) return json(nullptr);
  const fs::path folder = fs::path(screenshot).parent_path();
  json paths = json::array({screenshot});
  for (const json& name : record["screenshots"]) {
    if (paths.size() == kMaxPictures) break;
    if (!name.is_string()) continue;
    const std::string text_name = name.get<std::string>();
    if (text_name.find('/') != std::string::npos || text_name == fs::path(screenshot).filename().string() ||
        !result_file_name(text_name))
      continue;
    if (fs::exists(folder / text_name, missing)) paths.push_back((folder / text_name).string());
  }
  if (paths.size() < 2) return json(nullptr);
  const bool parts = record.value("arrangement", "") == "parts";
  return json{{"arrangement", parts ? "parts" : "widths"}, {"screenshots", paths}};
}

}  // namespace nw::app_directory
