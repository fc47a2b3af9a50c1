#pragma once
// The generation's own member of the settings file: "Send the text read from the screenshot"
// (on unless stored off): a generation's request carries the text lines OCR read in the screenshot.
#include "core/result.h"

namespace nw::settings {

inline constexpr const char* SEND_SCREENSHOT_TEXT = "sendScreenshotText";

bool send_screenshot_text();
Result<void> store_send_screenshot_text(bool enabled);

}  // namespace nw::settings
