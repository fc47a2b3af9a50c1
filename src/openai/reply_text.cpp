#include "openai/reply_text.h"

#include "core/json_depth.h"
#include "openai/openai.h"

namespace nw::openai {

Result<std::string> reply_text(const nlohmann::json& content) {
  if (content.is_null()) return fail("The service's reply holds no message content");
  if (!content.is_string()) {
    return fail(std::string("The service's reply has a message content that is not text but ") + content.type_name());
  }
  return content.get<std::string>();
}

Result<nlohmann::json> parse_model_answer(const nlohmann::json& content) {
  auto text = reply_text(content);
  if (!text) return text.error();
  std::string cleaned = sanitize_json_in_openai_response(*text);
  if (json_nesting_exceeds(cleaned)) return fail(ErrorKind::BadReply, std::string(PARSE_FAILURE));
  nlohmann::json value = nlohmann::json::parse(cleaned, nullptr, false);
  if (value.is_discarded()) return fail(ErrorKind::BadReply, std::string(PARSE_FAILURE));
  return value;
}

}  // namespace nw::openai
