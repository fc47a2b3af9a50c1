#pragma once
// The preview's own member of the settings file: "Load pictures and fonts from the web in the
// preview" (off unless stored on).
#include "core/result.h"

namespace nw::settings {

inline constexpr const char* LOAD_REMOTE_IN_PREVIEW = "loadRemoteInPreview";

bool load_remote_in_preview();
Result<void> store_load_remote_in_preview(bool enabled);

}  // namespace nw::settings
