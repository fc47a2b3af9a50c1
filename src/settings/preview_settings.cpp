#include "settings/preview_settings.h"

#include <nlohmann/json.hpp>

#include "settings/settings_file.h"

namespace nw::settings {

bool load_remote_in_preview() {
  const nlohmann::json members = peek_settings();
  const auto found = members.find(LOAD_REMOTE_IN_PREVIEW);
  return found != members.end() && found->is_boolean() && found->get<bool>();
}

Result<void> store_load_remote_in_preview(bool enabled) {
  if (auto stored = update_settings({{LOAD_REMOTE_IN_PREVIEW, enabled}}); !stored)
    return with_context("cannot write the settings: ", stored.error());
  return {};
}

}  // namespace nw::settings
