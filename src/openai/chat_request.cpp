// The two request functions: build the body, send it, read the message content.
#include "openai/authorization.h"
#include "openai/chat_reply.h"
#include "openai/environment.h"
#include "openai/http_post.h"
#include "openai/openai.h"
#include "openai/request_bodies.h"

namespace nw::openai {
namespace {

constexpr std::string_view kVisionErrorPrefix = SEND_FAILURE_PREFIX;

// The common road of both requests.
Result<nlohmann::json> send_chat_request(std::string_view api_key, const nlohmann::json& body) {
  auto authorization = authorization_header(api_key);
  if (!authorization) return authorization.error();
  auto text = serialize_body(body);
  if (!text) return text.error();
  auto reply = post_json(chat_completions_url(), *authorization, api_key, *text);
  if (!reply) return reply.error();
  return message_content(*reply);
}

Result<nlohmann::json> with_prefix(std::string_view prefix, Result<nlohmann::json> result) {
  if (result) return result;
  return with_context(prefix, result.error());
}

}  // namespace

Result<nlohmann::json> openai_request(const std::string& api_key, std::string model, const std::string& prompt,
                                      std::string_view text) {
  auto body = text_request_body(std::move(model), instruction_text(prompt), text);
  return send_chat_request(api_key, body);
}

Result<nlohmann::json> openai_vision_request(const std::string& api_key, const std::string& prompt,
                                             std::string_view base64_png) {
  auto body = vision_request_body(vision_model(), instruction_text(prompt), base64_png);
  return with_prefix(kVisionErrorPrefix, send_chat_request(api_key, body));
}

}  // namespace nw::openai
