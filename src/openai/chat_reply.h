#pragma once
// Reading the chat-completion reply body.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace nw::openai {

// What a service says an answer cost, when it says so.
struct TokenUsage {
  int64_t prompt_tokens = 0;
  int64_t completion_tokens = 0;
};

// The usage member of a reply or of a stream's last event: both counts must be whole numbers of at
// least zero, else none.
std::optional<TokenUsage> token_usage(const nlohmann::json& usage);

struct ChatMessage {
  nlohmann::json content;     // choices[0].message.content, null when missing
  std::string finish_reason;  // choices[0].finish_reason when it is a text
  std::optional<TokenUsage> usage;
};

// The first choice of a reply body. Fails when the body is not one JSON document.
Result<ChatMessage> chat_message(std::string_view body);

// Copy of choices[0].message.content; null when any step of that path is missing or of the
// wrong kind. Fails when the body is not one JSON document.
Result<nlohmann::json> message_content(std::string_view body);

}  // namespace nw::openai
