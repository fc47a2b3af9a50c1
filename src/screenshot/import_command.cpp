#include "screenshot/import_command.h"

#include <future>

#include "platform/file_dialog.h"
#include "platform/main_thread.h"
#include "platform/shell.h"
#include "screenshot/import_picture.h"
#include "screenshot/screenshot_command.h"

namespace nw::screenshot {
namespace {

using nlohmann::json;

void take(platform::AppHandle app, const Result<std::filesystem::path>& imported, const std::string& name,
          json& answer) {
  if (!imported) {
    answer["failed"].push_back({{"file", name}, {"message", imported.error().message}});
    return;
  }
  auto told = platform::run_on_main<Result<void>>([app, &imported] { return announce_screenshot(app, *imported); });
  if (!told) {
    answer["failed"].push_back({{"file", name}, {"message", told.error().message}});
    return;
  }
  answer["imported"].push_back(imported->string());
}

json empty_answer() { return json{{"imported", json::array()}, {"failed", json::array()}}; }

}  // namespace

json import_pictures(platform::AppHandle app, const std::vector<std::filesystem::path>& files,
                     const std::vector<std::string>& addresses) {
  json answer = empty_answer();
  for (const auto& file : files) take(app, import_picture_file(file), file.filename().string(), answer);
  for (const auto& address : addresses) {
    answer["failed"].push_back(
        {{"file", address},
         {"message", address + ": a picture on the web is not fetched: save it, then open the file"}});
  }
  return answer;
}

json import_picture_data(platform::AppHandle app, const std::string& bytes, const std::string& name) {
  json answer = empty_answer();
  auto imported = import_picture_bytes(bytes);
  take(app, imported ? imported : Result<std::filesystem::path>(with_context(name + ": ", imported.error())), name,
       answer);
  return answer;
}

Result<json> open_and_import(platform::AppHandle app) {
  std::promise<Result<std::vector<std::filesystem::path>>> chosen;
  auto answer = chosen.get_future();
  platform::open_pictures_dialog(
      app, "main", [&chosen](Result<std::vector<std::filesystem::path>> files) { chosen.set_value(std::move(files)); });
  auto files = answer.get();
  if (!files) return files.error();
  if (files->empty()) return json(nullptr);
  return import_pictures(app, *files);
}

namespace {

void tell_failures(platform::AppHandle app, const json& answer) {
  if (answer.is_null() || answer.at("failed").empty()) return;
  (void)platform::run_on_main<Result<void>>(
      [app, &answer] { return platform::emit_to_all(app, "import_failed", answer.at("failed")); });
}

}  // namespace

void import_and_tell(platform::AppHandle app, const std::vector<std::filesystem::path>& files,
                     const std::vector<std::string>& addresses) {
  tell_failures(app, import_pictures(app, files, addresses));
}

void open_and_tell(platform::AppHandle app) {
  auto answer = open_and_import(app);
  if (!answer) {
    tell_failures(app, json{{"failed", {{{"file", ""}, {"message", answer.error().message}}}}});
    return;
  }
  tell_failures(app, *answer);
}

}  // namespace nw::screenshot
