#pragma once
// Client of the OpenAI-style chat-completion service and the screenshot-to-markup command.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/result.h"
#include "markup/stack.h"

namespace nw::openai {

// The default stack's reply-format instruction (markup/stack.h).
inline constexpr std::string_view RESPONSE_FORMAT_INSTRUCTION = markup::kJsonReplyFormat;

// What every failure of the image request begins with.
inline constexpr std::string_view SEND_FAILURE_PREFIX = "Failed to send request to OpenAI. Error: ";

// One text request: system message (instruction + prompt), user message `text`.
// Success: a copy of choices[0].message.content (null when any step is missing).
Result<nlohmann::json> openai_request(const std::string& api_key, std::string model, const std::string& prompt,
                                      std::string_view text);

// One image request to the vision model with the PNG given as Base64.
Result<nlohmann::json> openai_vision_request(const std::string& api_key, const std::string& prompt,
                                             std::string_view base64_png);

// Trims Unicode white space and strips a ```json ... ``` fence.
std::string sanitize_json_in_openai_response(std::string_view reply);

// The `image_to_notes` command: screenshot file -> parsed JSON reply of the vision model.
Result<nlohmann::json> image_to_notes(const std::string& file_path, const std::string& api_key,
                                      const std::string& prompt);

}  // namespace nw::openai
