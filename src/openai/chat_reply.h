#pragma once
// Reading the chat-completion reply body.
#include <nlohmann/json.hpp>
#include <string_view>

#include "core/result.h"

namespace nw::openai {

// Copy of choices[0].message.content; null when any step of that path is missing or of the
// wrong kind. Fails when the body is not one JSON document.
Result<nlohmann::json> message_content(std::string_view body);

}  // namespace nw::openai
