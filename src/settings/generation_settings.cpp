#include "settings/generation_settings.h"

#include <nlohmann/json.hpp>

#include "settings/settings_file.h"

namespace nw::settings {

bool send_screenshot_text() {
  const nlohmann::json members = peek_settings();
  const auto found = members.find(SEND_SCREENSHOT_TEXT);
  return found == members.end() || !found->is_boolean() || found->get<bool>();
}

Result<void> store_send_screenshot_text(bool enabled) {
  if (auto stored = update_settings({{SEND_SCREENSHOT_TEXT, enabled}}); !stored)
    return with_context("cannot write the settings: ", stored.error());
  return {};
}

}  // namespace nw::settings
