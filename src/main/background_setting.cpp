#include "main/background_setting.h"

#include <nlohmann/json.hpp>

#include "settings/settings_file.h"

namespace nw::main {

namespace {

constexpr const char* kMember = "keepRunningInBackground";

}  // namespace

// The one settings file, shared with the service settings: its module serialises the writers
// and keeps a damaged file aside.
std::filesystem::path settings_file() { return settings::settings_path().value_or("settings.json"); }

bool keep_running_in_background() {
  const nlohmann::json settings = settings::peek_settings();
  const auto found = settings.find(kMember);
  return found != settings.end() && found->is_boolean() && found->get<bool>();
}

Result<void> store_keep_running_in_background(bool enabled) {
  if (auto stored = settings::update_settings({{kMember, enabled}}); !stored) {
    return with_context("cannot write the settings: ", stored.error());
  }
  return {};
}

}  // namespace nw::main
