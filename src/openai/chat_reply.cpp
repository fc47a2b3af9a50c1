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

}  // namespace

Result<nlohmann::json> message_content(std::string_view body) {
  if (json_nesting_exceeds(body)) {
    return fail("error decoding response body: the chat-completion service answered with JSON nested deeper than " +
                std::to_string(MAX_JSON_DEPTH) + " levels");
  }
  nlohmann::json document = nlohmann::json::parse(body, nullptr, false);
  if (document.is_discarded()) {
    return fail("error decoding response body: the chat-completion service answered with a body that is not JSON");
  }
  const nlohmann::json* content = member(member(first_element(member(&document, "choices")), "message"), "content");
  return content == nullptr ? nlohmann::json() : *content;
}

}  // namespace nw::openai
