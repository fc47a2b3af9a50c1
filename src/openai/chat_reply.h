#pragma once
// Reading the chat-completion reply body.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/result.h"

namespace nw::openai {

struct ChatMessage {
  nlohmann::json content;     // choices[0].message.content, null when missing
  std::string finish_reason;  // choices[0].finish_reason when it is a text
};

// The first choice of a reply body. Fails when the body is not one JSON document.
Result<ChatMessage> chat_message(std::string_view body);

// Copy of choices[0].message.content; null when any step of that path is missing or of the
// wrong kind. Fails when the body is not one JSON document.
Result<nlohmann::json> message_content(std::string_view body);

}  // namespace nw::openai
