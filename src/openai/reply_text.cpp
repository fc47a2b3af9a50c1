#include "openai/reply_text.h"

namespace nw::openai {

Result<std::string> reply_text(const nlohmann::json& content) {
  if (content.is_null()) return fail("OpenAI's reply holds no message content");
  if (!content.is_string()) {
    return fail(std::string("OpenAI's reply has a message content that is not text but ") + content.type_name());
  }
  return content.get<std::string>();
}

}  // namespace nw::openai
