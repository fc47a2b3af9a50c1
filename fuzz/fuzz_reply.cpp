// The chat-completion reply, as the back end reads it: the body's message content, its
// text, the fence and white-space cleaning, and the parse of the cleaned markup reply.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/json_depth.h"
#include "openai/chat_reply.h"
#include "openai/openai.h"
#include "openai/reply_text.h"

namespace {

void parse_cleaned(std::string_view text) {
  const std::string cleaned = nw::openai::sanitize_json_in_openai_response(text);
  if (cleaned.size() > text.size()) __builtin_trap();  // cleaning only removes
  if (nw::json_nesting_exceeds(cleaned)) return;
  const nlohmann::json value = nlohmann::json::parse(cleaned, nullptr, false);
  if (!value.is_discarded()) (void)value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  parse_cleaned(body);  // the model's text as it comes
  auto content = nw::openai::message_content(body);
  if (!content) return 0;
  auto text = nw::openai::reply_text(*content);
  if (text) parse_cleaned(*text);
  return 0;
}
