#include "main/export_result.h"

#include <gio/gio.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <vector>

#include "main/export_folder.h"
#include "main/picture_sources.h"
#include "markup/export_page.h"
#include "markup/export_project.h"
#include "platform/file_dialog.h"
#include "settings/settings_file.h"
#include "utils/file/atomic_write.h"

namespace nw::main {
namespace {

std::atomic<bool> g_dialog_open{false};

Result<std::string> embedded_runtime(std::string_view path) {
  const std::string resource = std::string(markup::kRuntimeResourceRoot) + std::string(path);
  g_autoptr(GBytes) bytes = g_resources_lookup_data(resource.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (bytes == nullptr) return fail("The runtime " + std::string(path) + " is not part of this build");
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  return std::string(data, size);
}

// What an exported standalone page carries inline (a project installs its own).
Result<std::vector<std::string>> embedded_runtimes(const markup::Stack& stack) {
  std::vector<std::string> runtimes;
  if (stack.export_layout != markup::ExportLayout::StandalonePage) return runtimes;
  for (std::string_view path : stack.runtimes) {
    auto runtime = embedded_runtime(path);
    if (!runtime) return runtime.error();
    runtimes.push_back(std::move(*runtime));
  }
  return runtimes;
}

// A name to offer: the page's suggestion without folders, ending in `suffix` (a project's folder
// has none).
std::string offered_name(const std::string& suggested, std::string_view suffix) {
  std::string name = suggested.substr(suggested.find_last_of('/') + 1);
  while (name.starts_with('.')) name.erase(0, 1);
  if (name.empty()) name = "result";
  if (!suffix.empty() && !name.ends_with(suffix)) name += suffix;
  return name;
}

// A Vite project goes into a new folder (an empty one is taken too), never over other files.
Result<void> write_project(const std::filesystem::path& folder, const std::vector<markup::ProjectFile>& files) {
  std::error_code error;
  if (std::filesystem::exists(folder, error) &&
      (!std::filesystem::is_directory(folder, error) || !std::filesystem::is_empty(folder, error))) {
    return fail(ErrorKind::Io, "The project could not be exported: " + folder.string() + " exists already");
  }
  for (const markup::ProjectFile& file : files) {
    const std::filesystem::path path = folder / file.path;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) return fail(ErrorKind::Io, "The project could not be exported: " + error.message());
    if (auto written = file::write_file_atomically(path, file.content, 0644); !written) {
      return with_context("The project could not be exported: ", written.error());
    }
  }
  return {};
}

Result<void> write_export(const std::filesystem::path& path, const std::string& markup, const markup::Stack& stack,
                          const std::vector<std::string>& runtimes, std::string_view title,
                          const std::string& screenshot_path) {
  auto pictures = export_pictures(markup, screenshot_path, path.filename().string(), stack);
  if (!pictures) return pictures.error();
  if (stack.export_layout == markup::ExportLayout::ViteProject) {
    auto files = markup::vite_project(stack, pictures->markup, path.filename().string(), title);
    files.insert(files.end(), pictures->files.begin(), pictures->files.end());
    return write_project(path, files);
  }
  for (const markup::ProjectFile& picture : pictures->files) {
    const std::filesystem::path file = path.parent_path() / picture.path;
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    if (auto written = file::write_file_atomically(file, picture.content, 0644); !written) {
      return with_context("The page's pictures could not be exported: ", written.error());
    }
  }
  if (auto written =
          file::write_file_atomically(path, markup::standalone_page(pictures->markup, runtimes, title), 0644);
      !written) {
    return with_context("The page could not be exported: ", written.error());
  }
  return {};
}

Result<std::optional<std::filesystem::path>> ask_for_path(platform::AppHandle app, const std::string& offered) {
  std::promise<Result<std::optional<std::filesystem::path>>> chosen;
  auto answer = chosen.get_future();
  platform::save_file_dialog(
      app, {"main", "Export the page", offered, export_start_folder(user_folder_choices(settings::peek_settings()))},
      [&chosen](Result<std::optional<std::filesystem::path>> path) { chosen.set_value(std::move(path)); });
  return answer.get();
}

}  // namespace

Result<nlohmann::json> export_result(platform::AppHandle app, const std::string& markup, const markup::Stack& stack,
                                     const std::string& suggested_name, const std::string& title,
                                     const std::string& screenshot_path) {
  auto runtimes = embedded_runtimes(stack);
  if (!runtimes) return runtimes.error();
  if (g_dialog_open.exchange(true)) return fail("A save dialog is open already");
  // A project is a folder: the page's suggestion loses the component's suffix.
  const bool project = stack.export_layout == markup::ExportLayout::ViteProject;
  std::string suggestion = suggested_name;
  if (project && suggestion.ends_with(stack.file_suffix))
    suggestion.resize(suggestion.size() - stack.file_suffix.size());
  auto path = ask_for_path(app, offered_name(suggestion, project ? "" : stack.file_suffix));
  g_dialog_open.store(false);
  if (!path) return path.error();
  if (!path->has_value()) return nlohmann::json(nullptr);
  const std::string page_title = title.empty() ? "Document" : title;
  if (auto written = write_export(**path, markup, stack, *runtimes, page_title, screenshot_path); !written)
    return written.error();
  // Where it went is only a convenience for the next export: a settings file that cannot be
  // written does not make the export fail.
  (void)settings::update_settings(remembered_export_folder(**path));
  return nlohmann::json((*path)->string());
}

}  // namespace nw::main
