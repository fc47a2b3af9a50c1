#include "openai/chat_reply.h"

#include "core/json_depth.h"

namespace nw::openai {
namespace {

const nlohmann::json* member(const nlohmann::json* value, const char* name) {
  if (value == nullptr || !value->is_object()) return nullptr;
  auto found = value->find(name);
  return found == value->end() ? nullptr : &*found;
}

const nlohmann::json* first_element(const nlohmann::json* value) {
  if (value == nullptr || !value->is_array() || value->empty()) return nullptr;
  return &value->front();
}

bool is_count(const nlohmann::json* value) {
  return value != nullptr && value->is_number_integer() && value->get<int64_t>() >= 0;
}

}  // namespace

std::optional<TokenUsage> token_usage(const nlohmann::json& usage) {
  const nlohmann::json* prompt = member(&usage, "prompt_tokens");
  const nlohmann::json* completion = member(&usage, "completion_tokens");
  if (!is_count(prompt) || !is_count(completion)) return std::nullopt;
  return TokenUsage{prompt->get<int64_t>(), completion->get<int64_t>()};
}

Result<ChatMessage> chat_message(std::string_view body) {
  if (json_nesting_exceeds(body)) {
    return fail("error decoding response body: the chat-completion service answered with JSON nested deeper than " +
                std::to_string(MAX_JSON_DEPTH) + " levels");
  }
  nlohmann::json document = nlohmann::json::parse(body, nullptr, false);
  if (document.is_discarded()) {
    return fail("error decoding response body: the chat-completion service answered with a body that is not JSON");
  }
  const nlohmann::json* choice = first_element(member(&document, "choices"));
  const nlohmann::json* content = member(member(choice, "message"), "content");
  const nlohmann::json* finish_reason = member(choice, "finish_reason");
  ChatMessage message;
  if (content != nullptr) message.content = *content;
  if (finish_reason != nullptr && finish_reason->is_string()) message.finish_reason = finish_reason->get<std::string>();
  if (const nlohmann::json* usage = member(&document, "usage"); usage != nullptr) message.usage = token_usage(*usage);
  return message;
}

Result<nlohmann::json> message_content(std::string_view body) {
  auto message = chat_message(body);
  if (!message) return message.error();
  return std::move(message->content);
}

}  // namespace nw::openai
