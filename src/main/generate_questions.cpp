#include "main/generate_questions.h"

#include <exception>

#include "core/log.h"
#include "openai/json_depth.h"
#include "openai/openai.h"
#include "openai/reply_text.h"

namespace nw::main {
namespace {

// The reader's messages quote the input they stopped at, possibly half a UTF-8 sequence;
// error texts travel as JSON strings, so they must be valid UTF-8.
std::string as_valid_utf8(const std::string& text) {
  std::string quoted = nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return nlohmann::json::parse(quoted).get<std::string>();
}

Result<nlohmann::json> parse_array(const std::string& text) {
  if (openai::json_nesting_exceeds(text)) {
    return fail("the reply's JSON is nested deeper than " + std::to_string(openai::MAX_JSON_DEPTH) + " levels");
  }
  try {
    return nlohmann::json(nlohmann::json::parse(text).get<nlohmann::json::array_t>());
  } catch (const nlohmann::json::exception& e) {
    return fail(as_valid_utf8(e.what()));
  }
}

Result<nlohmann::json> ask_for_questions(std::string api_key, std::string model, std::string prompt,
                                         const std::string& text) {
  nw::log::program_logger().info("generate_questions_from_text called with model `{}`", model);
  auto content = openai::openai_request(std::move(api_key), std::move(model), std::move(prompt), text);
  if (!content) return content.error();
  auto reply = openai::reply_text(*content);
  if (!reply) return reply.error();
  return parse_array(openai::sanitize_json_in_openai_response(*reply));
}

}  // namespace

Result<nlohmann::json> generate_questions_from_text(std::string api_key, std::string model, std::string prompt,
                                                    std::string text) {
  return ask_for_questions(std::move(api_key), std::move(model), std::move(prompt), text);
}

}  // namespace nw::main
