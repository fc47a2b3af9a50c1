#pragma once
// The desktop's clipboard.
#include <string_view>

#include "core/result.h"
#include "platform/app.h"

namespace nw::platform {

// Puts `text` (UTF-8) on the clipboard that Ctrl+V pastes from. Any thread.
Result<void> copy_to_clipboard(AppHandle app, std::string_view text);

}  // namespace nw::platform
