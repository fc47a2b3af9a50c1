#pragma once
// The `export_result` command: the user picks a file in the desktop's save dialog and the result
// is written there in its stack's export layout (an HTML stack: a page that renders offline).
#include <nlohmann/json.hpp>
#include <string>

#include "core/result.h"
#include "markup/stack.h"
#include "platform/app.h"

namespace nw::main {

// Blocks the calling worker (never the main loop) until the dialog closes. `title` names the page
// (the result's short description; empty: "Document"). The markup's picture regions are cut from
// the screenshot at `screenshot_path` (none: they keep their own addresses) and written beside it.
// Value: the path written, or null when the user cancelled.
Result<nlohmann::json> export_result(platform::AppHandle app, const std::string& markup, const markup::Stack& stack,
                                     const std::string& suggested_name, const std::string& title = "",
                                     const std::string& screenshot_path = "");

}  // namespace nw::main
