#include "main/generate_questions.h"

#include <exception>

#include "core/json_depth.h"
#include "core/log.h"
#include "core/utf8.h"
#include "openai/openai.h"
#include "openai/reply_text.h"

namespace nw::main {
namespace {

Result<nlohmann::json> parse_array(const std::string& text) {
  if (json_nesting_exceeds(text)) {
    return fail("the reply's JSON is nested deeper than " + std::to_string(MAX_JSON_DEPTH) + " levels");
  }
  try {
    return nlohmann::json(nlohmann::json::parse(text).get<nlohmann::json::array_t>());
  } catch (const nlohmann::json::exception& e) {
    // The reader quotes the input it stopped at, possibly half a UTF-8 sequence.
    return fail(to_valid_utf8(e.what()));
  }
}

Result<nlohmann::json> ask_for_questions(const std::string& api_key, std::string model, const std::string& prompt,
                                         const std::string& text) {
  nw::log::program_logger().info("generate_questions_from_text called with model `{}`", model);
  auto content = openai::openai_request(api_key, std::move(model), prompt, text);
  if (!content) return content.error();
  auto reply = openai::reply_text(*content);
  if (!reply) return reply.error();
  return parse_array(openai::sanitize_json_in_openai_response(*reply));
}

}  // namespace

Result<nlohmann::json> generate_questions_from_text(const std::string& api_key, std::string model,
                                                    const std::string& prompt, const std::string& text) {
  return ask_for_questions(api_key, std::move(model), prompt, text);
}

}  // namespace nw::main
