#include "main/background_setting.h"

#include <glib.h>

#include <nlohmann/json.hpp>
#include <string>

#include "core/app_config.h"

namespace nw::main {

namespace {

constexpr const char* kMember = "keepRunningInBackground";

// The settings as stored; an absent or unreadable file is an empty object.
nlohmann::json read_settings() {
  g_autofree char* contents = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(settings_file().c_str(), &contents, &length, nullptr)) return nlohmann::json::object();
  nlohmann::json settings = nlohmann::json::parse(std::string(contents, length), nullptr, false);
  return settings.is_object() ? settings : nlohmann::json::object();
}

}  // namespace

std::filesystem::path settings_file() {
  return std::filesystem::path(g_get_user_config_dir()) / std::string(config::IDENTIFIER) / "settings.json";
}

bool keep_running_in_background() {
  const nlohmann::json settings = read_settings();
  const auto found = settings.find(kMember);
  return found != settings.end() && found->is_boolean() && found->get<bool>();
}

Result<void> store_keep_running_in_background(bool enabled) {
  const std::filesystem::path file = settings_file();
  g_autofree char* folder = g_path_get_dirname(file.c_str());
  if (g_mkdir_with_parents(folder, 0700) != 0) return fail("cannot create the folder " + std::string(folder));
  nlohmann::json settings = read_settings();
  settings[kMember] = enabled;
  const std::string text = settings.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  g_autoptr(GError) error = nullptr;
  // Written to a temporary file and renamed over the old one, so a crash never leaves half a file.
  if (!g_file_set_contents(file.c_str(), text.c_str(), static_cast<gssize>(text.size()), &error))
    return fail("cannot write the settings: " + std::string(error->message));
  return {};
}

}  // namespace nw::main
