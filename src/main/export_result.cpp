#include "main/export_result.h"

#include <gio/gio.h>

#include <atomic>
#include <future>

#include "app_directory/export_page.h"
#include "platform/file_dialog.h"
#include "utils/file/atomic_write.h"

namespace nw::main {
namespace {

// The runtime the preview uses, embedded with the front end at build time.
constexpr const char* kTailwindResource = "/io/notewick/Notewick/dist/tailwind.js";
constexpr std::string_view kPageSuffix = ".html";

std::atomic<bool> g_dialog_open{false};

Result<std::string> tailwind_runtime() {
  g_autoptr(GBytes) bytes = g_resources_lookup_data(kTailwindResource, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (bytes == nullptr) return fail("The Tailwind runtime is not part of this build");
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  return std::string(data, size);
}

// A file name to offer: the page's suggestion without folders, ending in ".html".
std::string offered_name(const std::string& suggested) {
  std::string name = suggested.substr(suggested.find_last_of('/') + 1);
  while (name.starts_with('.')) name.erase(0, 1);
  if (name.empty()) name = "result";
  if (!name.ends_with(kPageSuffix)) name += kPageSuffix;
  return name;
}

Result<std::optional<std::filesystem::path>> ask_for_path(platform::AppHandle app, const std::string& suggested) {
  std::promise<Result<std::optional<std::filesystem::path>>> chosen;
  auto answer = chosen.get_future();
  platform::save_file_dialog(app, {"main", "Export the page", offered_name(suggested)},
                             [&chosen](Result<std::optional<std::filesystem::path>> path) {
                               chosen.set_value(std::move(path));
                             });
  return answer.get();
}

}  // namespace

Result<nlohmann::json> export_result(platform::AppHandle app, const std::string& markup,
                                     const std::string& suggested_name) {
  auto runtime = tailwind_runtime();
  if (!runtime) return runtime.error();
  if (g_dialog_open.exchange(true)) return fail("A save dialog is open already");
  auto path = ask_for_path(app, suggested_name);
  g_dialog_open.store(false);
  if (!path) return path.error();
  if (!path->has_value()) return nlohmann::json(nullptr);
  if (auto written = file::write_file_atomically(**path, app_directory::standalone_page(markup, *runtime), 0644);
      !written) {
    return fail("The page could not be exported: " + written.error().message);
  }
  return nlohmann::json((*path)->string());
}

}  // namespace nw::main
